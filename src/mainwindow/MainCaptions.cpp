/*
 * Builds the table that links a control's name to its design caption and its text in each
 * language. MainController::captions() passes it to captionsFor() with the current language, and
 * the main window looks the result up by the names it gave its widgets and actions. A name here
 * must therefore match the window's exactly: an action without an entry keeps its text, while a
 * label or button is set to an empty one.
 */
#include "mainwindow/MainCaptions.h"

namespace {

// Most design captions are the Simplified texts the switch sets.
Caption same(const QString &control, const QString &english, const QString &simplified)
{
    return {control, simplified, english, simplified, {}};
}

} // namespace

const CaptionTable &mainCaptionTable()
{
    // Built at the first call and kept for the whole run, so the returned reference stays valid.
    // Rows written out in full are those that same() cannot express: N2's design caption 帐户管理
    // differs from its Simplified text 用户管理, and btn_conn also fills the fifth field.
    static const CaptionTable table = {
        same(u"sLabel2"_qs, u"Area:"_qs, u"地区:"_qs),
        same(u"sLabel3"_qs, u"Line:"_qs, u"线路:"_qs),
        same(u"sLabel4"_qs, u"Protocol:"_qs, u"协议:"_qs),
        same(u"sCheckBox1"_qs, u"128bit Encryption"_qs, u"增强加密"_qs),
        same(u"sLabel5"_qs, u"Mode:"_qs, u"模式:"_qs),
        same(u"routetype"_qs, u"global"_qs, u"全局加速"_qs),
        same(u"btn_speed"_qs, u"Bat Speed"_qs, u"批量测速"_qs),
        same(u"cesu"_qs, u"Speed test"_qs, u"单个测速"_qs),
        same(u"protocollabel"_qs, u"protocol: PPTP"_qs, u"协议: PPTP"_qs),
        {u"N2"_qs, u"帐户管理"_qs, u"User Management"_qs, u"用户管理"_qs, {}},
        {u"N11"_qs, u"帐户注册"_qs, u"Register"_qs, u"用户注册"_qs, {}},
        {u"N3"_qs, u"帐户充值"_qs, u"Top Up"_qs, u"用户充值"_qs, {}},
        same(u"N4"_qs, u"Update Password"_qs, u"修改密码"_qs),
        same(u"H1"_qs, u"FAQ"_qs, u"常见问题"_qs),
        same(u"A1"_qs, u"FAQ"_qs, u"常见问题"_qs),
        same(u"V1"_qs, u"Tutorial"_qs, u"使用教程"_qs),
        same(u"N12"_qs, u"Readme"_qs, u"用户须知"_qs),
        same(u"N13"_qs, u"News"_qs, u"新闻公告"_qs),
        same(u"N1"_qs, u"About"_qs, u"关于"_qs),
        same(u"N8"_qs, u"About"_qs, u"关于"_qs),
        same(u"O1"_qs, u"Refresh line"_qs, u"刷新线路"_qs),
        same(u"N14"_qs, u"Refresh line"_qs, u"刷新线路"_qs),
        same(u"N15"_qs, u"Advanced settings"_qs, u"高级设置"_qs),
        same(u"N16"_qs, u"Advanced settings"_qs, u"高级设置"_qs),
        same(u"N17"_qs, u"Speed test"_qs, u"单个测速"_qs),
        same(u"N18"_qs, u"Connect"_qs, u"启动连接"_qs),
        same(u"N19"_qs, u"copy line name"_qs, u"复制线路名称"_qs),
        same(u"N9"_qs, u"Show Main Window"_qs, u"显示主界面"_qs),
        same(u"N7"_qs, u"Exit"_qs, u"退出"_qs),
        {u"btn_conn"_qs, u"连 接"_qs, u"Connect"_qs, u"连 接"_qs, u"启 动"_qs},
        same(u"btn_disconn"_qs, u"Disconnect"_qs, u"断 开"_qs),
        same(u"linenamesearch"_qs, u"Search"_qs, u"搜索"_qs),
        // Never re-captioned; listed so the window takes every text from one place.
        same(u"N10"_qs, u"登录查询"_qs, u"登录查询"_qs),
        same(u"L2TPQ1"_qs, u"L2TP强制生效"_qs, u"L2TP强制生效"_qs),
        same(u"onechangeline"_qs, u"一键换IP"_qs, u"一键换IP"_qs),
        same(u"N5"_qs, u"连接"_qs, u"连接"_qs),
        same(u"N6"_qs, u"断开"_qs, u"断开"_qs),
    };
    return table;
}
