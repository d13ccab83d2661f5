#pragma once

#include <QString>

namespace velora {

// A text of the section [Resource] of the language files: the key the files
// know it by, and the built-in text used when the file lacks it.
struct ResourceKey {
    const char *key;
    const char16_t *builtIn;
};

// The texts of [Resource] by what they say. Every lookup of that section goes
// through this table, so that a test can see all of them.
namespace Res {
// The compare modes of a record.
inline constexpr ResourceKey AttFlagFinger1{"AttFlag1", u"指纹1"};
inline constexpr ResourceKey AttFlagFinger2{"AttFlag2", u"指纹2"};
inline constexpr ResourceKey AttFlagPassword{"AttFlag3", u"密码"};
inline constexpr ResourceKey AttFlagCard{"AttFlag4", u"卡"};
// Start-up, login and exit.
inline constexpr ResourceKey ErrorPassword{"ErrorPwd", u"管理员密码输入错误，还有 %d 次机会，\\r\\n请重新输入您的密码！"};
inline constexpr ResourceKey AutoExitSystem{"AutoExitSystem", u"管理员密码输入错误，系统终止运行！"};
inline constexpr ResourceKey ExitSystem{"ExitSystem", u"确定要退出通讯软件吗？"};
inline constexpr ResourceKey LinkDatabaseDone{"LinkDB", u"数据库设置成功，需要重新登录软件！"};
inline constexpr ResourceKey LinkDatabaseFailed{"LinkDBError", u"数据库连接失败，请重新配置数据库！"};
// Departments.
inline constexpr ResourceKey CompanyName{"DeptName", u"总公司"};
inline constexpr ResourceKey DepartmentListError{"ErrorDeptlist", u"读取部门列表错误！"};
// The popup of a real-time record.
inline constexpr ResourceKey StaffId{"StaffID", u"编号："};
inline constexpr ResourceKey StaffName{"StaffName", u"姓名："};
inline constexpr ResourceKey StaffDept{"StaffDept", u"部门："};
inline constexpr ResourceKey StaffDuty{"StaffDuty", u"职务："};
// The hint of a terminal in the terminal list.
inline constexpr ResourceKey MachineId{"MachineID", u"机器编号："};
inline constexpr ResourceKey MachineName{"MachineName", u"机器名称："};
inline constexpr ResourceKey MachineSerial{"MachineSID", u"机器序列号："};
inline constexpr ResourceKey LinkSerial{"MachineFlag10", u"连接方式：串口"};
inline constexpr ResourceKey SerialPortNumber{"MachineFlag11", u"串口号："};
inline constexpr ResourceKey LinkNetwork{"MachineFlag20", u"连接方式：网络"};
inline constexpr ResourceKey IpAddress{"MachineFlag21", u"IP地址："};
inline constexpr ResourceKey LinkRs485{"MachineFlag22", u"连接方式：RS485"};
inline constexpr ResourceKey LinkUsb{"MachineFlag23", u"连接方式：USB"};
inline constexpr ResourceKey LinkDialIn{"MachineFlag24", u"连接方式：网络（客户端）"};
inline constexpr ResourceKey LinkDown{"MachineLink1", u"连接状态：异常"};
inline constexpr ResourceKey LinkUp{"MachineLink2", u"连接状态：正常"};
// Record export.
inline constexpr ResourceKey FileExists{"FileExist", u"此文件夹中已包含一个名为\" %s \"的文件,\n是否替换现有文件?"};
inline constexpr ResourceKey ExportedTo{"OutFile", u"记录已成功导出到“ %s ”"};
inline constexpr ResourceKey NoSpreadsheetConverter{
    "NOExcel", u"未找到 LibreOffice，无法生成 Excel 97-2003 文件（*.xls）。请安装 LibreOffice Calc（Debian：apt-get install "
               u"libreoffice-calc-nogui），或改用“Excel 2007+ (*.xlsx)”格式。"};
inline constexpr ResourceKey ExportWriteFailed{
    "ExportWriteFailed", u"无法写入文件“ %s ”：%r。导出未完成，没有留下不完整的文件（同名的原有文件保持不变）。请检查磁盘空间和写入权限后重试。"};
inline constexpr ResourceKey ExportTooManyRows{
    "ExportTooManyRows", u"%d 条记录超出了该格式一张工作表的容量（%n 行，含标题行），请缩短日期范围或改用其他格式。"};
// %p person number, %f field, %v value, %c character, %u its code, %e encoding.
inline constexpr ResourceKey ExportNoEncodingForm{
    "ExportNoEncodingForm", u"人员 %p 的“%f”“%v”中的字符“%c”（%u）在 %e 编码中没有对应的字符。导出已取消，没有写入文件。"
                            u"请改用 UTF-8（或 GB18030）编码导出，或修改这段文字。"};
inline constexpr ResourceKey ExportHeaderNoEncodingForm{
    "ExportHeaderNoEncodingForm", u"标题“%v”中的字符“%c”（%u）在 %e 编码中没有对应的字符。导出已取消，没有写入文件。"
                                  u"请改用 UTF-8（或 GB18030）编码导出，或换用其他语言。"};
inline constexpr ResourceKey ExportEncodingUnavailable{
    "ExportEncodingUnavailable", u"本机的 Qt 库不能转换为 %e 编码（需要带 ICU 的 Qt）。请改用 UTF-8 编码导出。"};
inline constexpr ResourceKey TextFileFilter{"Savedialog1.Filter1", u"文本文件 (*.txt)|*.txt"};
inline constexpr ResourceKey CsvFileFilter{"Savedialog1.Filter2", u"CSV文件 (*.csv)|*.csv"};
inline constexpr ResourceKey XlsFileFilter{"Savedialog1.Filter3", u"Excel文件 (*.xls)|*.xls"};
inline constexpr ResourceKey XlsxFileFilter{"Savedialog1.Filter4", u"Excel 2007+ (*.xlsx)|*.xlsx"};
} // namespace Res

// The current language's text of a resource.
QString ResourceText(const ResourceKey &resource);

} // namespace velora
