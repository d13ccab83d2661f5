/*
 * Maps the station's device family number to what the person editor shows and allows, to the
 * digits a person number may have, and to the conversion of a stored UserFlag to and from the
 * editor's verification item or mask text. ShowUserFlag and StoredUserFlag use the same per-family
 * factor: family 0 shows flag 4 as item 2 and stores item 2 as 4, while an odd flag such as 5 also
 * shows as 2 and comes back as 4.
 */
#include "personnel/person_editor_rules.h"

namespace velora {

// Starts from the defaults of EditorLayout and changes only what a family differs in; an unknown
// family keeps every default, with the 12-digit limit.
EditorLayout EditorLayoutOf(int family)
{
    EditorLayout l;
    l.numberLimit = PersonNumberLimit(family);
    switch (family) {
    case 0:
    case 1:
        l.groupEnabled = false;
        l.cardEnabled = false;
        l.verifyItemsKey = QStringLiteral("L_bdfs.Items.Text1");
        break;
    case 2:
        l.groupEnabled = false;
        l.verifyItemsKey = QStringLiteral("L_bdfs.Items.Text2");
        break;
    case 3:
        l.verifyItemsKey = QStringLiteral("L_bdfs.Items.Text2");
        break;
    case 4:
    case 7:
        l.enrollPageShown = false;
        l.verifyItemsKey = QStringLiteral("L_bdfs.Items.Text3");
        break;
    case 5:
    case 10:
    case 11:
        l.groupEnabled = false;
        l.verifyMaskShown = true;
        l.tenFingers = true;
        // Family 11 shares the mask panel with 5 and 10, but both its list and its mask are
        // read-only.
        if (family == 11) {
            l.verifyListEnabled = false;
            l.verifyMaskEnabled = false;
        }
        break;
    case 6:
        l.verifyMaskShown = true;
        l.tenFingers = true;
        break;
    case 8:
    case 9:
        l.cardEnabled = false;
        l.userTypeEnabled = false;
        l.verifyMaskEnabled = false;
        // Families 8 and 9 differ only in which of the verification list or the password stays
        // editable.
        l.verifyListTwoItems = true;
        if (family == 8)
            l.verifyListEnabled = false;
        else
            l.passwordEnabled = false;
        l.verifyItemsKey = QStringLiteral("L_bdfs.Items.Text4");
        break;
    default:
        break;
    }
    return l;
}

int PersonNumberLimit(int family)
{
    // Families 0 to 4 and 7 keep 6 digits; every other value, negative ones included, allows 12.
    return (family >= 0 && family <= 4) || family == 7 ? 6 : 12;
}

NumberCheck CheckPersonNumber(const QString &text, int limit)
{
    if (text.isEmpty())
        return NumberCheck::Empty;
    // Only ASCII 0-9 pass, so full-width digits or a sign are NotDigits; the checks run in this
    // order, so "0abc" is NotDigits and "0123456" with limit 6 is LeadingZero, not TooLong.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return NumberCheck::NotDigits;
    if (text.startsWith(QLatin1Char('0')))
        return NumberCheck::LeadingZero;
    if (text.size() > limit)
        return NumberCheck::TooLong;
    return NumberCheck::Ok;
}

ShownVerification ShowUserFlag(int family, int userFlag)
{
    ShownVerification shown;
    switch (family) {
    case 0:
    case 1:
        // Integer division: flags 4 and 5 both show as item 2.
        shown.item = userFlag / 2;
        break;
    case 2:
    case 3:
        shown.item = userFlag;
        break;
    case 4:
    case 7:
        shown.item = userFlag / 3;
        break;
    case 5:
    case 6:
    case 10:
    case 11:
        // These families show the raw flag as text in the mask field; item stays 0.
        shown.mask = QString::number(userFlag);
        break;
    default:
        break;
    }
    return shown;
}

std::optional<int> StoredUserFlag(int family, bool newPerson, int item, const QString &mask)
{
    // An empty or blank mask means the machine default 6; text that QString::toInt cannot parse
    // gives 0.
    const int number = mask.trimmed().isEmpty() ? MachineDefaultVerifyMode : mask.trimmed().toInt();
    switch (family) {
    case 0:
    case 1:
        return item * 2;
    case 2:
    case 3:
        return item;
    case 4:
    case 7:
        return item * 3;
    case 5:
    case 6:
    case 10:
        return number;
    case 11:
        // Only a new person takes the typed number; an existing one is stored as 6 whatever was
        // entered.
        return newPerson ? number : MachineDefaultVerifyMode;
    case 8:
    case 9:
        // These families keep no UserFlag, so the caller gets nothing to save.
        return std::nullopt;
    default:
        // Unknown families store the item unchanged.
        return item;
    }
}

} // namespace velora
