/*
 * Message keys and built-in texts for the log lines and prompts of the parameter, bell, door zone
 * and group, and status list and switch commands. Each MessageKey pairs a language-file key with a
 * fallback text. A few keys are shared by two constants, so the language file gives both the same
 * wording. Keys named Msg plus a number sit beside descriptive keys such as MsgParametersNotRead,
 * which have no numbered counterpart.
 */
#pragma once

#include "text/messages.h"

namespace velora {

// The messages of the parameters, bell, door and status commands; the keys
// are those of the language files.
namespace Msg {
inline constexpr MessageKey BellsFailed{"Msg7", u"设置打铃时间失败"};
inline constexpr MessageKey BellsDone{"Msg8", u"设置打铃时间成功"};
inline constexpr MessageKey DoorZoneFailed{"Msg9", u"设置开门时间段失败"};
inline constexpr MessageKey DoorZoneDone{"Msg10", u"设置开门时间段成功"};
inline constexpr MessageKey DoorGroupFailed{"Msg11", u"设置组失败"};
inline constexpr MessageKey DoorGroupDone{"Msg12", u"设置组成功"};
// One key, two built-in texts: the language file gives both the same wording.
inline constexpr MessageKey BasicParametersFailed{"Msg13", u"设置考勤机高级参数失败"};
inline constexpr MessageKey ParametersFailed{"Msg13", u"设置考勤机参数失败"};
inline constexpr MessageKey ParametersDone{"Msg14", u"设置考勤机参数成功"};
// Logged when a write that keeps unspecified parameters cannot read the terminal's current values;
// nothing is sent in that case.
inline constexpr MessageKey ParametersNotRead{"MsgParametersNotRead", u"读不到本终端现有的参数，未写入任何参数"};
// Logged to say that parameters the caller left out keep the values read from the terminal.
inline constexpr MessageKey ParametersFromTerminal{"MsgParametersFromTerminal", u"未指定的参数沿用本终端现有的值"};
// A third refusal: without the terminal's restart time nothing is written, and the text asks for
// RestartTime to be given.
inline constexpr MessageKey RestartTimeUnread{"MsgRestartTimeUnread", u"读不到本终端的重启时间，未写入任何参数；请给出 RestartTime"};
inline constexpr MessageKey SettingBells{"Msg50", u"设置打铃时间..."};
inline constexpr MessageKey BellsFinished{"Msg51", u"设置打铃时间完成"};
inline constexpr MessageKey SettingDoorZone{"Msg53", u"设置开门时间段..."};
inline constexpr MessageKey DoorZoneFinished{"Msg54", u"设置开门时间段完成"};
inline constexpr MessageKey SettingDoorGroup{"Msg55", u"设置组..."};
inline constexpr MessageKey DoorGroupFinished{"Msg56", u"设置组完成"};
inline constexpr MessageKey SettingParameters{"Msg59", u"设置考勤机参数..."};
// Shares the batch end with SettingParameters at the start, though its wording names the advanced
// parameters.
inline constexpr MessageKey ParametersFinished{"Msg60", u"设置考勤机高级参数完成"};
inline constexpr MessageKey AtMostThirtyBells{"Msg90", u"最多只能设置30个打铃时间！"};
inline constexpr MessageKey BellTimeExists{"Msg91", u"该打铃时间设置重复！"};
// The leading space is part of the built-in text, as in the other confirmation prompts.
inline constexpr MessageKey ConfirmDeleteBell{"Msg98", u" 确定要删除选择的打铃时间吗?"};
inline constexpr MessageKey SettingStatusList{"Msg168", u"设置终端状态列表..."};
inline constexpr MessageKey StatusListFinished{"Msg169", u"设置终端状态列表完成"};
inline constexpr MessageKey StatusListFailed{"Msg170", u"设置终端状态列表失败"};
inline constexpr MessageKey StatusListDone{"Msg171", u"设置终端状态列表成功"};
inline constexpr MessageKey StatusSwitchFailed{"Msg172", u"设置考勤状态切换失败"};
inline constexpr MessageKey StatusSwitchDone{"Msg173", u"设置考勤状态切换成功"};
inline constexpr MessageKey ReadStatusListFailed{"MsgReadStatusListFailed", u"获取终端状态列表失败"};
inline constexpr MessageKey ReadStatusListDone{"MsgReadStatusListDone", u"获取终端状态列表成功"};
inline constexpr MessageKey ReadStatusSwitchFailed{"Msg174", u"获取考勤状态切换设置失败"};
inline constexpr MessageKey ReadStatusSwitchDone{"Msg175", u"获取考勤状态切换设置成功"};
// One key for the start and the end of the batch.
inline constexpr MessageKey SettingStatusSwitch{"Msg176", u"设置考勤状态切换..."};
inline constexpr MessageKey StatusSwitchFinished{"Msg176", u"设置考勤状态切换完成"};
// The %s placeholder is filled by the caller; the text says the terminal took the settings but
// MachineInfo.dat was not saved.
inline constexpr MessageKey MachineInfoNotSaved{"MsgMachineInfoNotSaved",
                                                u"终端已接受设置，但未能保存到 MachineInfo.dat：%s"};
// %s lists the inputs that were out of range and were sent as the nearest allowed value.
inline constexpr MessageKey ValueAdjusted{"MsgValueAdjusted", u"以下输入超出范围，已按允许的值发送：%s"};
// %s names the invalid input; unlike ValueAdjusted, nothing at all is sent.
inline constexpr MessageKey ValueRefused{"MsgValueRefused", u"输入无效，未发送任何设置：%s"};
} // namespace Msg

} // namespace velora
