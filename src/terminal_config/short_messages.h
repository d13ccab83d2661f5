#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace velora {

class MemTable;
class TDM;
class TerminalSession;

// Short messages ("消息管理"): up to 50 texts a terminal shows at clock-in,
// commands 0x56-0x59.
namespace ShortMessage {
constexpr int Slots = 50;
constexpr int IndexEntrySize = 11;
constexpr int ShortFormSize = 59;
constexpr int WideFormSize = 107;
constexpr int TextBytes = 48;       // short form: bytes of text
constexpr int TextCharacters = 48;  // wide form: UTF-16 characters
constexpr std::uint8_t AllMessages = 255;
constexpr std::uint64_t EmptyPerson = 0xFFFFFFFFFFull;
} // namespace ShortMessage

// Three plain-number bytes: year within the century, month, day.
QByteArray MessageDateBytes(const QDate &date);
// "20yy-mm-dd" from those bytes, as the terminal keeps them.
QString MessageDateText(const std::uint8_t *threeBytes);

// One entry of the 550-byte index (entry k describes message k).
struct MessageIndexEntry {
    int number = 0;
    std::uint64_t person = 0;  // 0: a public message
    QString startDate;
    QString endDate;
};
// The entries in use, in number order; entries whose five person bytes are all 0xFF are free.
QList<MessageIndexEntry> DecodeMessageIndex(const QByteArray &index);

// The first eleven bytes of both forms: person (40 bits), start date, end date.
QByteArray MessageHeader(std::uint64_t person, const QDate &start, const QDate &end);
// 59 bytes: the header, then the text bytes followed by 0 bytes up to 48.
QByteArray EncodeShortMessage(std::uint64_t person, const QDate &start, const QDate &end, const QByteArray &text);
// 107 bytes: the header, then at most 48 UTF-16 characters, high byte first.
QByteArray EncodeWideMessage(std::uint64_t person, const QDate &start, const QDate &end, const QString &text);

// Terminals whose firmware has "2" as its second character take the wide form,
// unless the model has the extended identity.
bool UsesWideMessageForm(const QString &model, const QString &firmware);
// The text as the short form carries it: UTF-8 for models with UTF-8 names;
// otherwise in the language's code page (GB on a Big5 system for models
// without native names).
QByteArray MessageTextBytes(const QString &model, const QString &text);
// The text of a ReadMessage reply: 59 data bytes are the short form (ending at
// the first 0 byte), any other length the wide form.
QString DecodeMessageText(const QString &model, const QByteArray &replyData);
// How many characters E_Text takes: 48, or 32 on a Chinese station for models
// with UTF-8 names (three bytes a character).
int MessageTextLimit(const QString &model, const QString &languageName);

// What S_Add checks before anything is sent.
enum class MessageCheck { Ok, Incomplete, TooLong, UnknownPerson };
MessageCheck CheckMessage(const QString &model, const TDM *db, const QString &person, const QString &text);

// 0x58 into MemMessage (emptied first): Msg104 or Msg103.
bool ReadMessageIndex(TerminalSession &session, MemTable &messages);
// 0x56: no line.
bool ReadMessage(TerminalSession &session, int number, QString *text);
// 0x57 in the form the terminal takes: Msg141 or Msg140.
bool AddMessage(TerminalSession &session, std::uint64_t person, const QDate &start, const QDate &end,
                const QString &text);
// 0x59 (255 for all): no line.
bool DeleteMessage(TerminalSession &session, int number);

// S_Read: the index, then each message's text and its person's name and
// department. False when the index could not be read (Msg103 box).
bool ReadMessages(TerminalSession &session, const TDM *db, MemTable &messages,
                  const std::function<void(int done, int total)> &progress = {});
// S_Delsel: asks Msg145, then the numbers in selection order, stopping with
// the Msg146 box at the first failure (Msg147 after the last); the deleted
// rows leave the list at once.
bool DeleteMessages(TerminalSession &session, MemTable &messages, const QList<int> &rows,
                    const std::function<void(int done, int total)> &progress = {});
// S_Delall: asks Msg148, sends 255; the list is emptied whatever the terminal
// answered; Msg147 or Msg146.
bool DeleteAllMessages(TerminalSession &session, MemTable &messages);

// S_Message: the model and firmware version, then the dialog with the link
// held open, on models with short messages (others: the Msg99 line).
bool MessageCommand(TerminalSession &session, int row, const std::function<void(TerminalSession &)> &dialog);

} // namespace velora
