#pragma once

namespace velora {

class WindowFrame;

// The terminal configuration dialogs as the window opens them: with no
// terminal ticked the terminal commands tell Msg40 and open nothing.
void OpenParametersDialog(WindowFrame &frame);    // S_Set "考勤机参数"
void OpenBellDialog(WindowFrame &frame);          // S_SetRing "打铃设置"
void OpenDoorZoneDialog(WindowFrame &frame);      // S_SetGroup "时段/组 设置"
void OpenStatusSwitchDialog(WindowFrame &frame);  // S_Status "状态自动切换设置"
void OpenStatusListDialog(WindowFrame &frame);    // S_State "设置考勤状态", any time

} // namespace velora
