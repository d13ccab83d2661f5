#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velora {

// A fingerprint template as the terminal makes it: 338 bytes the station never
// looks into. Terminals move it in two halves of 169 bytes.
constexpr int FingerTemplateSize = 338;

// What a template file holds. The file carries each half in a frame of its own,
// delimited by 0xC0 and summed, with 0xC0 and 0xDB escaped; the same files are
// written by backups, the flash-disk import and local enrollment, and read by
// uploads and the flash-disk backup.
struct TemplateFileContent {
    enum class State {
        Template,  // templateBytes holds the 338 bytes
        Missing,   // no file: the finger is not enrolled
        Damaged,   // a file that holds no template (reason says why); never to be sent
    };
    State state = State::Missing;
    QByteArray templateBytes;
    QString reason;

    bool hasTemplate() const { return state == State::Template; }
};

// The file's bytes for a template of FingerTemplateSize bytes.
QByteArray EncodeTemplateFile(const QByteArray &templateBytes);
// The template a file's bytes carry: Template or Damaged, never Missing.
TemplateFileContent DecodeTemplateFile(const QByteArray &fileBytes);

// Reads the file at path (TemplatePath).
TemplateFileContent ReadTemplateFile(const QString &path);

// Replaces the file at path with the template: written beside it under a
// temporary name and renamed over it, so a crash or a full disk leaves either
// the old file or the new one, never part of one. False with the reason when
// the file could not be written; the old file then stays as it was.
bool WriteTemplateFile(const QString &path, const QByteArray &templateBytes, QString *error = nullptr);

// Several files replaced the same way, the disk flushed once for all of them
// instead of once a file (a backup writes thousands). One text per file, in
// order: empty when it was written, else why not (its old file then stays).
struct TemplateFileWrite {
    QString path;
    QByteArray templateBytes;
};
QStringList WriteTemplateFiles(const QList<TemplateFileWrite> &files);

} // namespace velora
