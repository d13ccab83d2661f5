/*
 * Carries finger templates between a terminal and the station's template files. ReadTemplate and
 * WriteTemplate each send one request keyed by the person-number bytes and a slot byte, then judge
 * the reply by its response and return codes. ReadTemplateRun repeats whole passes of reads until
 * the session reports no surplus answer and no two consecutive templates match.
 * DownloadTemplateToFile and UploadTemplateFile pair one read or write with the file at
 * TemplatePath under the station folder.
 */
#include "personnel_sync/template_commands.h"

#include "link/command_codes.h"
#include "personnel/template_file.h"
#include "personnel/template_path.h"
#include "personnel_sync/person_commands.h"
#include "session/terminal_session.h"

namespace velora {

TemplateRead ReadTemplate(TerminalSession &session, std::uint64_t personNumber, int slot)
{
    // The body is the person number's bytes followed by one slot byte; WriteTemplate appends the
    // template after the same prefix.
    QByteArray data = PersonNumberBytes(personNumber);
    data.append(char(slot));
    ResponseBuffer reply;
    TemplateRead result;
    // A failed request or a reply to another command leaves the result in its default Failed
    // state.
    if (!session.request(Cmd::ReadTemplate, data, reply) || reply.responseCode() != Cmd::replyCodeOf(Cmd::ReadTemplate))
        return result;
    switch (reply.returnCode()) {
    case 0:
        // A template of another size is not one this station can keep or send back.
        if (reply.dataLength() != FingerTemplateSize)
            return result;
        result.state = TemplateRead::State::Template;
        result.templateBytes = QByteArray(reinterpret_cast<const char *>(reply.data()), FingerTemplateSize);
        return result;
    // Return code 1 is the failure, so the result stays Failed.
    case 1:
        return result;
    default:
        result.state = TemplateRead::State::Empty;
        return result;
    }
}

std::optional<TemplateRun> ReadTemplateRun(TerminalSession &session, const QList<TemplateSlot> &wanted,
                                           const std::function<bool()> &goOn)
{
    TemplateRun run;
    // With MaxTemplateRereads at 2, attempts 0, 1 and 2 make at most three whole passes.
    for (int attempt = 0; attempt <= MaxTemplateRereads; ++attempt) {
        // The mark is taken before the pass, so only surplus answers arriving during it count
        // against it.
        const std::uint32_t mark = session.surplusAnswers();
        // Each pass starts empty, so a reread replaces every earlier read rather than mixing
        // passes.
        run.reads.clear();
        bool copied = false;
        for (const TemplateSlot &s : wanted) {
            if (!goOn())
                return std::nullopt;
            run.reads.append(ReadTemplate(session, s.personNumber, s.slot));
            // No two fingers give the same template: one twice in a row is a copy of an answer.
            const int n = static_cast<int>(run.reads.size());
            copied = copied || (n > 1 && run.reads[n - 1].state == TemplateRead::State::Template &&
                                run.reads[n - 2].state == TemplateRead::State::Template &&
                                run.reads[n - 1].templateBytes == run.reads[n - 2].templateBytes);
        }
        if (session.noSurplusSince(mark) && !copied)
            return run;
    }
    // Every pass was tainted, so the last pass's reads are reset to Failed and no possibly
    // misfiled template reaches the caller.
    run.outOfStep = true;
    for (TemplateRead &read : run.reads)
        read = TemplateRead{};
    return run;
}

bool WriteTemplate(TerminalSession &session, std::uint64_t personNumber, int slot, const QByteArray &templateBytes)
{
    // The size is checked before sending, so a wrong-size template never reaches the terminal.
    if (templateBytes.size() != FingerTemplateSize)
        return false;
    QByteArray data = PersonNumberBytes(personNumber);
    data.append(char(slot));
    data.append(templateBytes);
    ResponseBuffer reply;
    // Every return code except 1 counts as taken.
    return session.request(Cmd::WriteTemplate, data, reply) &&
           reply.responseCode() == Cmd::replyCodeOf(Cmd::WriteTemplate) && reply.returnCode() != 1;
}

bool DownloadTemplateToFile(TerminalSession &session, const QString &appDir, int slot, std::uint64_t personNumber,
                            QString *fileError)
{
    const TemplateRead read = ReadTemplate(session, personNumber, slot);
    switch (read.state) {
    case TemplateRead::State::Failed:
        return false;
    case TemplateRead::State::Empty:
        // An empty slot leaves any existing file untouched.
        return true;
    case TemplateRead::State::Template:
        break;
    }
    return WriteTemplateFile(TemplatePath(appDir, static_cast<qint64>(personNumber), slot), read.templateBytes,
                             fileError);
}

TemplateUpload UploadTemplateFile(TerminalSession &session, const QString &appDir, int slot,
                                  std::uint64_t personNumber, QString *damage)
{
    const TemplateFileContent file = ReadTemplateFile(TemplatePath(appDir, static_cast<qint64>(personNumber), slot));
    switch (file.state) {
    case TemplateFileContent::State::Missing:
        return TemplateUpload::NoFile;
    case TemplateFileContent::State::Damaged:
        if (damage)
            *damage = file.reason;
        return TemplateUpload::Damaged;
    case TemplateFileContent::State::Template:
        break;
    }
    return WriteTemplate(session, personNumber, slot, file.templateBytes) ? TemplateUpload::Sent
                                                                          : TemplateUpload::Failed;
}

} // namespace velora
