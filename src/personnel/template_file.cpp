/*
 * Packs a finger template of FingerTemplateSize bytes into a file of two frames, one per half, and
 * unpacks it again. Each frame holds a delimiter, a seven-byte header, the half, a 16-bit sum and
 * a closing delimiter; every byte after the header is escaped. Decoding undoes the escapes over
 * the whole file, then checks the length and each frame's sum. One file is written through
 * QSaveFile; WriteTemplateFiles writes every file to a temporary, flushes them all to disk, then
 * renames each over its target.
 */
#include "personnel/template_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velora {

namespace {

constexpr int HalfSize = FingerTemplateSize / 2;  // 169, the length byte 0xA9
constexpr int FrameSize = 180;                    // unescaped: delimiter, 176 summed bytes, sum, delimiter
constexpr int FileSize = 2 * FrameSize;
constexpr char Delimiter = char(0xC0);
constexpr char Escape = char(0xDB);

void appendEscaped(QByteArray &out, char byte)
{
    // Delimiter becomes Escape followed by 0xDC, and Escape becomes Escape followed by 0xDD;
    // DecodeTemplateFile maps these pairs back.
    if (byte == Delimiter)
        out.append(Escape).append(char(0xDC));
    else if (byte == Escape)
        out.append(Escape).append(char(0xDD));
    else
        out.append(byte);
}

quint16 sum(const QByteArray &bytes, int from, int to)
{
    quint32 total = 0;
    // Both ends are included, and the total is cut to its low 16 bits, so 0x10203 is stored as
    // 0x0203.
    for (int i = from; i <= to; ++i)
        total += static_cast<unsigned char>(bytes.at(i));
    return static_cast<quint16>(total);
}

TemplateFileContent damaged(const QString &reason)
{
    return {TemplateFileContent::State::Damaged, {}, reason};
}

} // namespace

QByteArray EncodeTemplateFile(const QByteArray &templateBytes)
{
    QByteArray out;
    out.reserve(FileSize + 16);
    const char frameTypes[2] = {0x02, 0x08};
    for (int half = 0; half < 2; ++half) {
        QByteArray summed;
        summed.append(frameTypes[half]);
        summed.append(QByteArray(5, '\0'));
        summed.append(char(HalfSize));
        // A template shorter than a half is padded with zero bytes to HalfSize, so every frame has
        // the same length.
        summed.append(templateBytes.mid(half * HalfSize, HalfSize).leftJustified(HalfSize, '\0'));
        const quint16 checksum = sum(summed, 0, static_cast<int>(summed.size()) - 1);
        out.append(Delimiter);
        // The seven header bytes go out unescaped; the checksum covers them and the half, but not
        // the delimiters.
        out.append(summed.left(7));
        for (int i = 7; i < summed.size(); ++i)
            appendEscaped(out, summed.at(i));
        // The high byte of the sum goes first, escaped like the data.
        appendEscaped(out, char(checksum >> 8));
        appendEscaped(out, char(checksum & 0xFF));
        out.append(Delimiter);
    }
    return out;
}

TemplateFileContent DecodeTemplateFile(const QByteArray &fileBytes)
{
    // Escaping only lengthens a file, so a file under 360 bytes cannot hold the two frames.
    if (fileBytes.size() < FileSize)
        return damaged(QStringLiteral("%1 bytes, shorter than a template file").arg(fileBytes.size()));
    QByteArray plain;
    plain.reserve(FileSize);
    for (int i = 0; i < fileBytes.size(); ++i) {
        const char c = fileBytes.at(i);
        if (c != Escape) {
            plain.append(c);
            continue;
        }
        // An Escape as the last byte has no partner and counts as a broken escape.
        const char next = i + 1 < fileBytes.size() ? fileBytes.at(i + 1) : '\0';
        if (next != char(0xDC) && next != char(0xDD))
            return damaged(QStringLiteral("a broken escape at byte %1").arg(i));
        plain.append(next == char(0xDC) ? Delimiter : Escape);
        ++i;
    }
    if (plain.size() != FileSize)
        return damaged(QStringLiteral("%1 bytes after unescaping instead of %2").arg(plain.size()).arg(FileSize));
    for (int half = 0; half < 2; ++half) {
        const int base = half * FrameSize;
        // In each 180-byte frame the sum sits at offsets 177 and 178, high byte first, and covers
        // offsets 1 to 176.
        const quint16 stored = static_cast<quint16>(static_cast<unsigned char>(plain.at(base + 177)) << 8 |
                                                    static_cast<unsigned char>(plain.at(base + 178)));
        if (sum(plain, base + 1, base + 176) != stored)
            return damaged(QStringLiteral("the checksum of frame %1 does not match").arg(half + 1));
    }
    // Each half starts at offset 8 of its frame, after the delimiter and the seven header bytes:
    // bytes 8 to 176, then bytes 188 to 356.
    return {TemplateFileContent::State::Template, plain.mid(8, HalfSize) + plain.mid(FrameSize + 8, HalfSize), {}};
}

TemplateFileContent ReadTemplateFile(const QString &path)
{
    QFile file(path);
    // A missing file gives a default-constructed content, not a Damaged one.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return damaged(file.errorString());
    // A template file is a few hundred bytes; a large one is not ours and not read whole.
    const QByteArray bytes = file.read(4 * FileSize + 1);
    // Reading one byte past 4 * 360 = 1440 tells a larger file apart without reading it whole.
    if (bytes.size() > 4 * FileSize)
        return damaged(QStringLiteral("too large for a template file"));
    return DecodeTemplateFile(bytes);
}

bool WriteTemplateFile(const QString &path, const QByteArray &templateBytes, QString *error)
{
    if (templateBytes.size() != FingerTemplateSize) {
        if (error)
            *error = QStringLiteral("a template of %1 bytes instead of %2").arg(templateBytes.size()).arg(FingerTemplateSize);
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = EncodeTemplateFile(templateBytes);
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QStringList WriteTemplateFiles(const QList<TemplateFileWrite> &files)
{
    // One error per input file, in input order; an empty string means that file was written.
    QStringList errors;
    QStringList temporaries;
    for (const TemplateFileWrite &file : files) {
        QString error;
        QString temporary;
        if (file.templateBytes.size() != FingerTemplateSize) {
            error = QStringLiteral("a template of %1 bytes instead of %2").arg(file.templateBytes.size()).arg(FingerTemplateSize);
        } else {
            // Beside its file, so that the rename stays on one file system.
            QTemporaryFile out(file.path + QStringLiteral(".XXXXXX"));
            // The temporary is kept after out goes out of scope, because the rename happens below.
            out.setAutoRemove(false);
            const QByteArray bytes = EncodeTemplateFile(file.templateBytes);
            if (!out.open() || out.write(bytes) != bytes.size() || !out.flush()) {
                error = out.errorString();
                out.remove();
            } else {
                temporary = out.fileName();
            }
        }
        errors << error;
        temporaries << temporary;
    }
    // Every new file's bytes reach the disk before any of them takes its name:
    // after a crash each file is either the old one or the whole new one.
    bool synced = false;
    for (const QString &temporary : std::as_const(temporaries)) {
        // After the first successful syncfs the loop skips the rest; a failure stops the loop and
        // leaves synced false.
        if (temporary.isEmpty() || synced)
            continue;
        const int folder = ::open(QFile::encodeName(QFileInfo(temporary).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        synced = folder >= 0 && ::syncfs(folder) == 0;
        if (folder >= 0)
            ::close(folder);
        if (!synced)
            break;
    }
    for (int i = 0; i < temporaries.size(); ++i) {
        const QString &temporary = temporaries.at(i);
        if (temporary.isEmpty())
            continue;
        const QByteArray from = QFile::encodeName(temporary);
        // Without a syncfs, each temporary is fsynced on its own; one that cannot be flushed is
        // removed, and its target keeps the old file.
        if (!synced) {
            const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
            const bool flushed = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0)
                ::close(fd);
            if (!flushed) {
                errors[i] = QString::fromLocal8Bit(std::strerror(errno));
                QFile::remove(temporary);
                continue;
            }
        }
        // On failure, errno gives the error text and the temporary is removed, so the target keeps
        // its old content.
        if (std::rename(from.constData(), QFile::encodeName(files.at(i).path).constData()) != 0) {
            errors[i] = QString::fromLocal8Bit(std::strerror(errno));
            QFile::remove(temporary);
        }
    }
    return errors;
}

} // namespace velora
