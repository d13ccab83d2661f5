/*
 * Holds the one process-wide LanguageState behind a mutex and hands out copies of it. Until
 * something sets a language, the state is the built-in one, with an empty folder and an empty
 * name, so CurrentLanguageFile is empty and every lookup returns its default. Callers get a
 * snapshot, so a language change made while they use it does not alter the copy they hold.
 */
#include "text/language_state.h"

#include "common/code_page.h"

#include <QDir>
#include <mutex>

namespace velora {

namespace {

// Guards every read and write of the state returned by state().
std::mutex g_mutex;

LanguageState &state()
{
    // The state is created on the first call, which always happens under g_mutex, with no folder
    // and no language name.
    static LanguageState current = BuiltInLanguageState(QString());
    return current;
}

} // namespace

QString BuiltInLanguage::fontName()
{
    return QStringLiteral("宋体");
}

QString BuiltInLanguage::infoCaption()
{
    return QStringLiteral("系统提示");
}

QString BuiltInLanguage::confirmCaption()
{
    return QStringLiteral("请确认...");
}

// The name is left empty, so this state never points at a language file.
LanguageState BuiltInLanguageState(const QString &folder)
{
    LanguageState builtIn;
    builtIn.folder = folder;
    builtIn.codePage = CodePage::systemAnsi();
    builtIn.fontName = BuiltInLanguage::fontName();
    builtIn.fontSize = BuiltInLanguage::FontSize;
    builtIn.fontCharSet = BuiltInLanguage::FontCharSet;
    builtIn.infoCaption = BuiltInLanguage::infoCaption();
    builtIn.confirmCaption = BuiltInLanguage::confirmCaption();
    return builtIn;
}

LanguageState CurrentLanguage()
{
    std::lock_guard lock(g_mutex);
    // Returning by value copies the state while the lock is held, so the caller never reads it
    // while another thread writes it.
    return state();
}

void SetCurrentLanguage(const LanguageState &next)
{
    std::lock_guard lock(g_mutex);
    state() = next;
}

QString CurrentLanguageFile()
{
    // The folder and the name come from one snapshot, so they always belong to the same language.
    const LanguageState current = CurrentLanguage();
    if (current.name.isEmpty())
        return {};
    // For example, folder "/srv/station" and name "English" give "/srv/station/English.ini".
    return QDir(current.folder).filePath(current.name + QStringLiteral(".ini"));
}

QString InfoCaption()
{
    return CurrentLanguage().infoCaption;
}

QString ConfirmCaption()
{
    return CurrentLanguage().confirmCaption;
}

} // namespace velora
