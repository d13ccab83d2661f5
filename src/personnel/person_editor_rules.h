#pragma once

#include <QString>

#include <optional>

namespace velora {

// How the person editor adapts to the station-wide device family, because the
// terminal families keep different person attributes.
struct EditorLayout {
    int numberLimit = 12;           // digits of the person number
    bool cardEnabled = true;
    bool groupEnabled = true;
    bool userTypeEnabled = true;
    bool passwordEnabled = true;
    bool verifyListEnabled = true;  // L_bdfs
    bool verifyMaskShown = false;   // L_bdfs2 in place of L_bdfs
    bool verifyMaskEnabled = true;
    bool verifyListTwoItems = false;
    bool enrollPageShown = true;    // "指纹登记"
    bool tenFingers = false;        // fingers 3-10 can be enrolled
    // The language key of the verification list's items for the family, empty
    // when the form's own items stay.
    QString verifyItemsKey;
};
EditorLayout EditorLayoutOf(int family);

// Digits a person number may have in the family.
int PersonNumberLimit(int family);

// The person number as typed, checked the way the editor checks it on leaving
// the field and on saving.
enum class NumberCheck { Ok, Empty, LeadingZero, NotDigits, TooLong };
NumberCheck CheckPersonNumber(const QString &text, int limit);

// What the editor shows of a stored UserFlag: the item of L_bdfs, or the
// number of L_bdfs2 in the families that show it.
struct ShownVerification {
    int item = 0;
    QString mask;
};
ShownVerification ShowUserFlag(int family, int userFlag);

// The UserFlag saved for the family from the shown item (L_bdfs) or number
// (L_bdfs2); nothing when the family does not keep one. A person changed in
// family 11 always gets 6, the terminal's default.
std::optional<int> StoredUserFlag(int family, bool newPerson, int item, const QString &mask);

// The value "机器默认" of the verification panel, also a new person's number.
constexpr int MachineDefaultVerifyMode = 6;

} // namespace velora
