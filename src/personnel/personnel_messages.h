#pragma once

#include "text/messages.h"

namespace velora {

// The messages of departments, persons and permissions (section [Message]).
namespace Msg {
inline constexpr MessageKey DepartmentNameTaken{"Msg79", u"输入的部门名称与已有部门重复！"};
inline constexpr MessageKey ConfirmDeleteDepartment{"Msg80", u" 确定要删除当前选择的部门吗？"};
inline constexpr MessageKey ConfirmDeletePersons{"Msg81", u"确定要删除选中的员工吗？"};
inline constexpr MessageKey ConfirmCopyPermissions{"Msg113", u"确定要复制选择人员的功能权限吗？"};
inline constexpr MessageKey CopyPermissionsDone{"Msg114", u"复制选择人员的功能权限完成！"};
inline constexpr MessageKey NoSuchPerson{"Msg115", u"输入的人员编号不存在，请检查！"};
inline constexpr MessageKey NoPersonSelected{"NoSelected", u"尚未选择人员！"};
} // namespace Msg

} // namespace velora
