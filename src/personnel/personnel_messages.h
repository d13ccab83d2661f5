/*
 * Declares the message texts for departments, persons, permissions, CSV import and the person
 * editor as constants, each a MessageKey built from a key string and a UTF-16 text.
 */
#pragma once

#include "text/messages.h"

namespace velora {

// The messages of departments, persons and permissions (section [Message]).
namespace Msg {
// Keys are either numbered, as in "Msg79", or "Msg" followed by a name, as in
// "MsgFieldHiddenByFamily"; NoPersonSelected's key "NoSelected" follows neither form.
inline constexpr MessageKey DepartmentNameTaken{"Msg79", u"输入的部门名称与已有部门重复！"};
// Its one placeholder, %1, takes the station's device family.
inline constexpr MessageKey FieldHiddenByFamily{
    "MsgFieldHiddenByFamily", u"本站的设备系列是 %1（DeviceType），该系列的考勤机不保存此项。终端另有其它系列时，同步一次终端时间，本站就会按终端型号确定系列。"};
inline constexpr MessageKey ConfirmDeleteDepartment{"Msg80", u" 确定要删除当前选择的部门吗？"};
inline constexpr MessageKey ConfirmDeletePersons{"Msg81", u"确定要删除选中的员工吗？"};
inline constexpr MessageKey ConfirmCopyPermissions{"Msg113", u"确定要复制选择人员的功能权限吗？"};
inline constexpr MessageKey CopyPermissionsDone{"Msg114", u"复制选择人员的功能权限完成！"};
inline constexpr MessageKey NoSuchPerson{"Msg115", u"输入的人员编号不存在，请检查！"};
inline constexpr MessageKey NoPersonSelected{"NoSelected", u"尚未选择人员！"};
// Persons from a CSV file.
inline constexpr MessageKey ImportUnreadable{"MsgImportUnreadable", u"无法读取文件 %1：%2"};
// %1 takes the terminals that are checked.
inline constexpr MessageKey ImportGrantTerminals{"MsgImportGrantTerminals", u"导入的人员是否获得所勾选考勤机（%1）的权限？"};
// Two positional placeholders: %1 is the number of persons added and %2 the number refused.
inline constexpr MessageKey ImportResult{"MsgImportResult", u"新增 %1 人，拒绝 %2 人"};
inline constexpr MessageKey ImportRefusalsListed{"MsgImportRefusalsListed", u"被拒绝的行及原因列在“考勤机管理”页的信息栏中。"};
// The person editor, its photo dialogs and local enrollment.
inline constexpr MessageKey PersonNumberEmpty{"Msg83", u"人员编号不能为空，请输入！"};
inline constexpr MessageKey PersonNumberTaken{"Msg84", u"输入的人员编号已经存在，请重新输入！"};
inline constexpr MessageKey PersonNumberLeadingZero{"Msg159", u"人员编号首位不能是0，请重新输入！"};
inline constexpr MessageKey CardNumberTaken{"Msg160", u"输入的卡号已经存在，请重新输入！"};
inline constexpr MessageKey PersonSavedContinue{"Msg100", u"保存人员成功，是否继续添加人员！"};
inline constexpr MessageKey ScannerReady{"Msg92", u"指纹仪连接正常"};
inline constexpr MessageKey ScannerMissing{"Msg93", u"指纹仪未连接！"};
inline constexpr MessageKey PressFinger{"Msg94", u"请按手指..."};
inline constexpr MessageKey EnrollDone{"Msg95", u"登记成功！"};
inline constexpr MessageKey NoAreaSelected{"Msg96", u"尚未选择任何区域！"};
inline constexpr MessageKey PhotoWrongSize{"Msg97", u"照片尺寸不对，请选择合适的图片范围裁剪后保存！"};
inline constexpr MessageKey EnrollTimedOut{"Msg149", u"登记超时！"};
inline constexpr MessageKey PressFingerAgain{"Msg150", u"请再按手指..."};
inline constexpr MessageKey EnrollMismatch{"Msg151", u"两次手指比对失败，需要重新登记！"};
inline constexpr MessageKey EnrollDuplicate{"Msg152", u"指纹重复，需要重新登记！"};
inline constexpr MessageKey LoadingTemplates{"Msg153", u"正在加载指纹模板..."};
inline constexpr MessageKey TemplatesLoaded{"Msg154", u"加载指纹模板完成"};
// This text, PersonNotSaved and PictureUnreadable mark their value with %s, not with the %1 form
// the other entries use.
inline constexpr MessageKey EnrollNotSaved{"MsgEnrollNotSaved", u"指纹模板文件未能保存（%s），请检查 Template 文件夹后重新登记"};
inline constexpr MessageKey DiscardPersonChanges{"MsgDiscardPersonChanges", u"人员资料已修改但尚未保存，确定不保存就退出吗？"};
inline constexpr MessageKey PersonNotSaved{"MsgPersonNotSaved", u"人员未能保存（%s），请检查数据库后重试"};
inline constexpr MessageKey NoCamera{"MsgNoCamera", u"没有找到摄像头：请连接摄像头后重新打开本窗口，或用“照片处理”从图片文件选择照片"};
inline constexpr MessageKey CameraUnavailable{"MsgCameraUnavailable", u"本程序未带摄像头支持（缺少 Qt Multimedia）：请用“照片处理”从图片文件选择照片"};
inline constexpr MessageKey PictureUnreadable{"MsgPictureUnreadable", u"无法读取图片文件：%s"};
} // namespace Msg

} // namespace velora
