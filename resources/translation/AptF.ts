<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>HoarLogic</name>
    <message>
        <source>Hello, can I help you?</source>
        <translation>你好，需要帮助吗？</translation>
    </message>
</context>
<context>
    <name>MainForm.ui</name>
    <message>
        <source>Assess the short term oppotunity of one stock</source>
        <translation>评估单个股票的短期机会</translation>
    </message>
    <message>
        <source>Estimated buy in price:</source>
        <translation>估算买入价格：</translation>
    </message>
    <message>
        <source>Estimated profit:</source>
        <translation>估算收益：</translation>
    </message>
    <message>
        <source>Initial money:</source>
        <translation>初始资金：</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stock code:</source>
        <translation>股票代码：</translation>
    </message>
    <message>
        <source>Target profit:</source>
        <translation>目标收益：</translation>
    </message>
</context>
<context>
    <name>SettingForm.ui</name>
    <message>
        <source>Background:</source>
        <translation>背景：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>qmlchatclient</name>
    <message>
        <source>Next</source>
        <translation>下一个</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Vantix</source>
        <translation>万析股票助手</translation>
    </message>
</context>
</TS>
