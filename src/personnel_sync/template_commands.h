#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace velora {

class TerminalSession;

// What a terminal answers when asked for one finger slot.
struct TemplateRead {
    enum class State { Failed, Empty, Template };
    State state = State::Failed;
    QByteArray templateBytes;  // FingerTemplateSize bytes when State::Template
};

// 0x44: the template of a person's slot (1-10). Return code 0 brings the 338
// bytes; 1 is a failure; any other says the slot is empty.
TemplateRead ReadTemplate(TerminalSession &session, std::uint64_t personNumber, int slot);

// One finger slot of one person.
struct TemplateSlot {
    std::uint64_t personNumber = 0;
    int slot = 1;
};

// The templates of several slots, read one after another as one run.
struct TemplateRun {
    QList<TemplateRead> reads;  // one per slot asked, in order
    bool outOfStep = false;     // the terminal kept answering too often: every read is Failed
};
// A template says nothing of whose it is: a copy of one answer taken for the
// next would file one person's finger under another. So a run is trusted only
// when no surplus answer came from its first request until the line went quiet
// after its last; otherwise it is read again whole, MaxTemplateRereads times
// at most, and then delivers nothing. goOn is asked before every request;
// false ends the run with nothing delivered.
constexpr int MaxTemplateRereads = 2;
std::optional<TemplateRun> ReadTemplateRun(TerminalSession &session, const QList<TemplateSlot> &wanted,
                                           const std::function<bool()> &goOn);

// 0x45: the template into a person's slot; only return code 1 is a refusal.
bool WriteTemplate(TerminalSession &session, std::uint64_t personNumber, int slot, const QByteArray &templateBytes);

// The slot's template from the terminal into its file (TemplatePath under
// appDir). An empty slot leaves an existing file alone and counts as done. A
// template that arrived but could not be saved fails with fileError set (the
// old file stays); a failed read fails with fileError empty.
bool DownloadTemplateToFile(TerminalSession &session, const QString &appDir, int slot, std::uint64_t personNumber,
                            QString *fileError = nullptr);

// What became of one slot's file on its way to the terminal.
enum class TemplateUpload {
    Sent,     // the terminal took it
    NoFile,   // not enrolled at the station: nothing to send
    Damaged,  // the file holds no template (reason in damage): not sent
    Failed,   // the terminal did not take it
};
TemplateUpload UploadTemplateFile(TerminalSession &session, const QString &appDir, int slot,
                                  std::uint64_t personNumber, QString *damage = nullptr);

} // namespace velora
