/*
 * Gives each message of the [Message] section a named constant that pairs its language-file key
 * with its built-in text. MessageText turns one of these constants into the current language's
 * text through LangText. The constants are constexpr pairs of pointers to string literals, so they
 * need no start-up work. A language file sees only the key string: renaming a constant changes
 * nothing for it, but changing a key detaches every translation stored under the old key. Built-in
 * texts go through the same LanguageValue as file values, so they too are cut to
 * LanguageValueLimit units and have their four-character line-break escapes expanded.
 */
#pragma once

#include <QString>

namespace velora {

// A text of the section [Message] of the language files: the key the files
// know it by, and the built-in text used when the file lacks it.
struct MessageKey {
    // This pointer is converted with QString::fromLatin1, so keys must stay within Latin-1. Two
    // constants with the same key would always show the same translation.
    const char *key;
    // This pointer is read by QString::fromUtf16 without a length, so it must end in a null
    // character, as every u"..." literal does.
    const char16_t *builtIn;
};

// The messages by what they say; the keys are those of the language files.
namespace Msg {
// A language-file value replaces the whole text, markers included, so a translation has to carry
// the same %s or %d markers as the built-in text it stands for.
inline constexpr MessageKey ConfirmBatch{"Msg00", u"本操作将处理所有选择的机器：%s确定要继续吗？"};
inline constexpr MessageKey SyncTimeFailed{"Msg1", u"同步时间失败"};
inline constexpr MessageKey SyncTimeDone{"Msg2", u"同步时间成功"};
inline constexpr MessageKey InitialiseFailed{"Msg3", u"初始化失败"};
inline constexpr MessageKey InitialiseDone{"Msg4", u"初始化成功"};
inline constexpr MessageKey OpenDoorFailed{"Msg5", u"软件开门失败"};
inline constexpr MessageKey OpenDoorDone{"Msg6", u"软件开门成功"};
inline constexpr MessageKey ReadRecordsFailed{"Msg15", u"读取考勤记录失败"};
inline constexpr MessageKey ReadRecordsCompleted{"Msg16", u"读取考勤记录完成，记录总数：%d ，读取成功：%d "};
inline constexpr MessageKey NoTerminalTicked{"Msg40", u"尚未选择考勤机！"};
inline constexpr MessageKey SyncingTime{"Msg41", u"同步考勤机时间..."};
inline constexpr MessageKey CannotConnect{"Msg42", u"连接不到机器"};
inline constexpr MessageKey SyncTimeFinished{"Msg43", u"同步考勤机完成"};
inline constexpr MessageKey Initialising{"Msg44", u"初始化考勤机..."};
inline constexpr MessageKey InitialiseFinished{"Msg45", u"初始化考勤机完成"};
inline constexpr MessageKey ReadParametersFailed{"Msg46", u"获取终端参数失败"};
inline constexpr MessageKey NoNewRecords{"Msg47", u"没有新记录"};
inline constexpr MessageKey NoRecords{"Msg48", u"没有记录"};
inline constexpr MessageKey TickOneTerminalOnly{"Msg52", u"请只选择一个考勤机！"};
inline constexpr MessageKey ReadingRecords{"Msg61", u"读取考勤记录..."};
inline constexpr MessageKey ReadRecordsFinished{"Msg63", u"读取考勤记录完成"};
inline constexpr MessageKey TerminalIncomplete{"Msg85", u"终端信息输入不完整！"};
inline constexpr MessageKey TerminalExists{"Msg86", u"机器编号或机器序号已经存在！"};
inline constexpr MessageKey WrongOldPassword{"Msg87", u"旧密码输入不正确，请重新输入！"};
inline constexpr MessageKey PasswordsDiffer{"Msg88", u"输入的新密码和确认密码不一致，请重新输入！"};
inline constexpr MessageKey PasswordChanged{"Msg89", u"管理员密码修改成功！"};
inline constexpr MessageKey NotOnThisModel{"Msg99", u"该机型无此功能"};
inline constexpr MessageKey AtMostFiveTimes{"Msg105", u"最多只能设置5个时间！"};
inline constexpr MessageKey TimeExists{"Msg106", u"该时间已经存在！"};
inline constexpr MessageKey TimeRequired{"Msg107", u"需要输入定时下载的时间！"};
inline constexpr MessageKey ScheduleSaved{"Msg108", u"定时下载设置完成！"};
inline constexpr MessageKey ConfirmStop{"Msg109", u"确定要结束当前的操作吗？"};
inline constexpr MessageKey OperationStopped{"Msg110", u"结束当前操作"};
inline constexpr MessageKey OtherOperationRunning{"Msg111", u"正在执行其他操作，本次定时下载被忽略！"};
inline constexpr MessageKey BaseParametersSaved{"Msg112", u"基本参数设置完成！"};
inline constexpr MessageKey ClearRecordsDone{"Msg116", u"清除考勤记录成功"};
inline constexpr MessageKey ClearRecordsFailed{"Msg117", u"清除考勤记录失败"};
inline constexpr MessageKey ClearingRecords{"Msg118", u"清除考勤记录..."};
inline constexpr MessageKey ReadCountsFailed{"Msg119", u"读取考勤机上的记录数信息失败"};
inline constexpr MessageKey ClearRecordsFinished{"Msg122", u"清除考勤记录完成"};
inline constexpr MessageKey ClearAdministratorsFailed{"Msg163", u"清除管理员失败"};
inline constexpr MessageKey ClearAdministratorsDone{"Msg164", u"清除管理员成功"};
// Lookup goes by key alone, so the order of these lines, such as Msg162 after Msg164, changes
// nothing.
inline constexpr MessageKey ConfirmClearAdministrators{"Msg162", u"确定要清除设备上的管理员吗？"};
inline constexpr MessageKey ReadModelFailed{"Msg165", u"获取终端型号失败"};
// Long keys such as Msg671111 are used exactly as written. A language file must spell them the
// same way.
inline constexpr MessageKey RestoringRecords{"Msg671111", u"恢复记录..."};
inline constexpr MessageKey RestoringRecordsOn{"Msg681111", u"恢复记录："};
inline constexpr MessageKey RestoreRecordsFinished{"Msg691111", u"恢复记录完成"};
inline constexpr MessageKey MarkReadFailed{"MsgMarkReadFailed", u"记录已保存，但未能在考勤机上标记为已读，下次下载时将再次读取"};
inline constexpr MessageKey PageDamaged{"MsgPageDamaged", u"终端送来的记录页与其长度不符，读取已中止，记录仍为新记录，请重新下载"};
inline constexpr MessageKey PageRepeated{"MsgPageRepeated", u"终端重复送来了同一页记录，读取已中止，记录仍为新记录，请重新下载"};
inline constexpr MessageKey PagesOutOfStep{"MsgPagesOutOfStep", u"终端对同一请求多送了回答，无法确认各页对应所请求的记录，读取已中止，记录仍为新记录，请重新下载"};
inline constexpr MessageKey PageShort{"MsgPageShort", u"终端送来的记录少于所请求的数量，读取已中止，记录仍为新记录，请重新下载"};
// The built-in text starts with a comma, so it reads as a continuation of another message rather
// than as a sentence on its own.
inline constexpr MessageKey SomeTerminalsFailed{"MsgSomeTerminalsFailed", u"，%d 台考勤机未能完成，详见信息栏"};
inline constexpr MessageKey PasswordNotSaved{"MsgPasswordNotSaved", u"管理员密码未能保存（%s），原密码仍然有效。"};
inline constexpr MessageKey StationFilesReadable{"MsgStationFilesReadable", u"本机其他用户可以读取本站的人员资料：%s。请执行 %s 使其只有本用户可以读写。"};
inline constexpr MessageKey NameHasControlCharacters{"MsgNameControlChars", u"机器名称不能包含换行、制表符等控制字符！"};
inline constexpr MessageKey RecordsNewlyStored{"MsgRecordsNewlyStored", u"其中新记录 %d 条，其余 %d 条此前已保存"};
inline constexpr MessageKey ReadStoppedStored{"MsgReadStoppedStored", u"读取已停止：已保存 %d 条记录，其余仍为新记录，下次下载时读取"};
// Unlike the printf-style %d texts above, this text uses numbered markers %1 to %3. It also starts
// with a space, which survives lookup because LanguageValue trims nothing.
inline constexpr MessageKey ReadProgress{"MsgReadProgress", u" %1 / %2 条，每秒 %3 条"};
// This has the same built-in text as NoRecords but a different key, so a language file can word
// the two differently. The same holds for Msg22 and Msg66, Msg25 and Msg72, and Msg39 and Msg69.
inline constexpr MessageKey NoRecordsFound{"MsgNoRecordsFound", u"没有记录"};
inline constexpr MessageKey RecordsFound{"MsgRecordsFound", u"共 %1 条记录"};
inline constexpr MessageKey DownloadSummary{"MsgDownloadSummary", u"共保存 %1 条记录（新记录 %2 条），用时 %3 秒"};
// Persons and fingerprints on terminals.
inline constexpr MessageKey ReadPersonsFailed{"Msg17", u"备份人员失败"};
inline constexpr MessageKey ReadPersonsCompleted{"Msg18", u"备份人员资料完成，记录总数：%d ，读取成功：%d "};
inline constexpr MessageKey BackingUpTemplates{"Msg19", u"开始备份人员指纹..."};
inline constexpr MessageKey BackupPersonsDone{"Msg22", u"备份人员完成"};
inline constexpr MessageKey DownloadTemplateFailed{"Msg23", u"下载指纹 %d 失败"};
inline constexpr MessageKey DownloadTemplatesDone{"Msg25", u"下载指纹完成"};
inline constexpr MessageKey DeletePersonFailed{"Msg26", u"删除失败"};
inline constexpr MessageKey DeletePersonsDone{"Msg27", u"从设备删除人员完成"};
inline constexpr MessageKey UploadPersonsDone{"Msg33", u"上传人员和指纹完成"};
// The leading space is part of the text. It is kept both in the default and in any stored value,
// since nothing strips it.
inline constexpr MessageKey UploadTemplateFailed{"Msg35", u" 上传指纹 %d 失败"};
inline constexpr MessageKey RestorePersonsDone{"Msg39", u"恢复人员完成"};
inline constexpr MessageKey NoPersons{"Msg49", u"没有人员"};
inline constexpr MessageKey BackingUpPersons{"Msg64", u"备份人员..."};
inline constexpr MessageKey BackingUpPersonsOn{"Msg65", u"备份人员："};
inline constexpr MessageKey BackupPersonsFinished{"Msg66", u"备份人员完成"};
inline constexpr MessageKey RestoringPersonsOn{"Msg68", u"恢复人员："};
inline constexpr MessageKey RestorePersonsFinished{"Msg69", u"恢复人员完成"};
inline constexpr MessageKey DownloadingTemplates{"Msg70", u"下载指纹..."};
inline constexpr MessageKey DownloadingTemplatesOn{"Msg71", u"下载指纹："};
inline constexpr MessageKey DownloadTemplatesFinished{"Msg72", u"下载指纹完成"};
inline constexpr MessageKey UploadingPersons{"Msg73", u"上传人员和指纹..."};
inline constexpr MessageKey UploadingPersonsOn{"Msg74", u"上传人员和指纹："};
inline constexpr MessageKey UploadPersonsFinished{"Msg75", u"上传人员和指纹完成"};
inline constexpr MessageKey DeletingPersons{"Msg76", u"从设备删除人员..."};
inline constexpr MessageKey DeletingPersonsOn{"Msg77", u"从设备删除人员："};
inline constexpr MessageKey DeletePersonsFinished{"Msg78", u"从设备删除人员完成"};
inline constexpr MessageKey NoPersonsForTerminal{"Msg101", u" 数据库中没有该机器的人员，无法恢复！"};
inline constexpr MessageKey RestoringPersonData{"Msg102", u"恢复人员资料..."};
inline constexpr MessageKey RestorePersonsFailed{"Msg120", u" 恢复人员资料失败"};
inline constexpr MessageKey UploadPersonsFailed{"Msg121", u" 上传人员资料失败"};
inline constexpr MessageKey PersonNumberUnfit{"MsgPersonNumberUnfit", u"人员编号 %s 不是考勤机能存的数字（最多 40 位二进制），未发送"};
inline constexpr MessageKey CardNumberUnfit{"MsgCardNumberUnfit", u"人员 %s 的卡号 %s 超出该考勤机能存的范围，未发送"};
inline constexpr MessageKey PasswordUnfit{"MsgPasswordUnfit", u"人员 %s 的密码不是 1 至 6 位数字，未发送"};
inline constexpr MessageKey TemplateFileDamaged{"MsgTemplateDamaged", u"人员 %s 指纹 %s 的模板文件已损坏（%s），未上传；请重新下载或登记该指纹"};
inline constexpr MessageKey TemplateFileNotSaved{"MsgTemplateNotSaved", u"人员 %s 指纹 %s 的模板文件未能保存（%s），原文件未改动；请检查 Template 文件夹后重新下载"};
inline constexpr MessageKey AnswersOutOfStep{"MsgAnswersOutOfStep", u"终端对同一请求多送了回答，读到的内容不可靠，未作为结果保留，请重试"};
inline constexpr MessageKey TemplatesOutOfStep{"MsgTemplatesOutOfStep", u"终端对同一请求多送了回答，重新读取后仍无法确认指纹属于谁，这些指纹未保存，请重新下载"};
inline constexpr MessageKey PersonPageShort{"MsgPersonPageShort", u"终端送来的人员少于所请求的数量，备份已中止，数据库未改动，请重新备份"};
inline constexpr MessageKey PersonPagesOutOfStep{"MsgPersonPagesOutOfStep", u"终端对同一请求多送了回答，无法确认各页对应所请求的人员，备份已中止，数据库未改动，请重新备份"};
inline constexpr MessageKey PersonPageRepeated{"MsgPersonPageRepeated", u"终端重复送来了已读过的人员，备份已中止，数据库未改动，请重新备份"};
inline constexpr MessageKey PermissionNotRemoved{"MsgPermissionNotRemoved", u"人员 %s 已从考勤机删除，但数据库中的权限记录未能删除（%s）；请在“设置权限”中去掉该考勤机"};
inline constexpr MessageKey PermissionNotGranted{"MsgPermissionNotGranted", u"人员 %s 未能得到考勤机 %s 的权限（%s），未上传；请处理后重新同步"};
inline constexpr MessageKey SyncNoSource{"MsgSyncNoSource", u"请先在考勤机列表中选中要复制其人员的考勤机，再勾选要复制到的考勤机。"};
inline constexpr MessageKey SyncNoTargets{"MsgSyncNoTargets", u"请勾选要复制到的考勤机（选中的考勤机 %1 除外）。"};
inline constexpr MessageKey ConfirmSync{"MsgConfirmSync", u"将考勤机 %1 的人员和指纹复制到考勤机 %2？"};
inline constexpr MessageKey SyncSourceUnread{"MsgSyncSourceUnread", u"未能读取考勤机 %1 的人员，没有发送任何人员；请检查该考勤机后再同步"};
inline constexpr MessageKey SyncIncomplete{"MsgSyncIncomplete", u"并非每台考勤机都收到了全部人员，见上面的信息；考勤机恢复后请再同步一次"};
inline constexpr MessageKey PersonNotStored{"MsgPersonNotStored", u"人员 %s 未能存入数据库（%s），已跳过；请处理后重新备份"};
// The \r\n in this literal are real CR and LF characters, not the four-character escape that
// ExpandLineBreakEscapes replaces, so they pass through unchanged. A value in a language file gets
// its break from the escape form.
inline constexpr MessageKey BadAddress{"MsgBadAddress", u"IP地址不正确：%s\r\n请输入四个 0-255 的数字，例如 192.168.1.20；终端不在网络通讯端口 %d 上时，在地址后加“:端口号”，例如 192.168.1.20:5011。"};
inline constexpr MessageKey BadAddressPort{"MsgBadAddressPort", u"IP地址后的端口号不正确：%s\r\n端口号是 1-65535 的数字，例如 192.168.1.20:5011。"};
inline constexpr MessageKey TcpPortNote{"MsgTcpPortNote", u"本机连接终端的端口：%d（网络通讯端口）。终端使用其他端口时，在地址后加“:端口号”，例如 192.168.1.20:5011。"};
inline constexpr MessageKey DialInPortNote{"MsgDialInPortNote", u"终端须连接本机的端口 %d（网络通讯端口）。"};
inline constexpr MessageKey ServerCannotListen{"MsgServerCannotListen", u"本机服务无法在端口 %d 上监听（%s）：“网络（客户端）”终端无法连接。请关闭占用该端口的程序，或修改 ZADeriz.dat 中的 NETPort 后重新启动。"};
inline constexpr MessageKey CheckTerminalId{"MsgCheckTerminalId", u"：终端已连接但没有应答，请检查机器号是否与设备中的机器号相同"};
inline constexpr MessageKey ConnectedYes{"MsgConnectedYes", u"已连接"};
inline constexpr MessageKey ConnectedNo{"MsgConnectedNo", u"未连接"};
inline constexpr MessageKey TerminalBack{"MsgTerminalBack", u"恢复连接"};
// The adjacent literals join into one text, which must still fit within LanguageValueLimit. %2
// occurs twice and stands for the same value in both places.
inline constexpr MessageKey FamilyMismatch{
    "MsgFamilyMismatch", u"终端型号（%1）属于设备系列 %2，而本站设置的系列是 %3（%4 中的 DeviceType），所以卡号和系列 %2 的其它功能被隐藏。"
                         u"同步一次终端时间（“同步时间”；velora-cli sync-time），本站就会按终端型号重新确定系列。"};
inline constexpr MessageKey StatusIn{"MsgStatusIn", u"签到"};
inline constexpr MessageKey StatusOut{"MsgStatusOut", u"签退"};
inline constexpr MessageKey StatusOther{"MsgStatusOther", u"状态%d"};
inline constexpr MessageKey PopupStatus{"MsgPopupStatus", u"状态："};
// The key lacks the Msg prefix, yet it is still looked up in [Message], because MessageText always
// uses that section.
inline constexpr MessageKey LogWriteFailed{"LogWriteError", u"通讯日志无法写入："};
} // namespace Msg

// The current language's text of a message.
QString MessageText(const MessageKey &message);

} // namespace velora
