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
    <message>
        <source>Estimated sell price:</source>
        <translation>估算卖出价格：</translation>
    </message>
    <message>
        <source>Estimated buy amount:</source>
        <translation>估算买入数量：</translation>
    </message>
    <message>
        <source>Mask faces in the picture</source>
        <translation>遮盖图片中的人脸</translation>
    </message>
    <message>
        <source>Drag picture file to this window, or browse the picture file:</source>
        <translation>把图片文件拖到此窗口，或浏览选择图片文件：</translation>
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
    <name>TransactionListDelegate</name>
    <message>
        <source>Buy</source>
        <translation>买入</translation>
    </message>
    <message>
        <source>Sell</source>
        <translation>卖出</translation>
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
    <message>
        <source>Short buy in</source>
        <translation>短线买入</translation>
    </message>
    <message>
        <source>Sell out</source>
        <translation>卖出</translation>
    </message>
    <message>
        <source>Fix</source>
        <translation>补仓</translation>
    </message>
    <message>
        <source>High frequency</source>
        <translation>高频</translation>
    </message>
    <message>
        <source>Error %1</source>
        <translation>错误 %1</translation>
    </message>
</context>
<context>
    <name>ConnectionStatusIcon.ui</name>
    <message>
        <source>Assess-stock server</source>
        <translation>股票评估服务器</translation>
    </message>
    <message>
        <source>The assess-stock server is unreachable</source>
        <translation>无法连接股票评估服务器</translation>
    </message>
</context>
<context>
    <name>FixEffectListDelegate</name>
    <message>
        <source>Fix price:</source>
        <translation>补仓价格：</translation>
    </message>
    <message>
        <source>Sell price:</source>
        <translation>卖出价格：</translation>
    </message>
</context>
<context>
    <name>FixPricePage.ui</name>
    <message>
        <source>Hold price:</source>
        <translation>持仓价格：</translation>
    </message>
    <message>
        <source>Hold amount:</source>
        <translation>持仓数量：</translation>
    </message>
    <message>
        <source>Fix price range:</source>
        <translation>补仓价格区间：</translation>
    </message>
    <message>
        <source>Fix money:</source>
        <translation>补仓资金：</translation>
    </message>
    <message>
        <source>Target profit:</source>
        <translation>目标收益：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>NewTransactionDialog.ui</name>
    <message>
        <source>Add transaction</source>
        <translation>添加交易</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <source>Buy</source>
        <translation>买入</translation>
    </message>
    <message>
        <source>Sell</source>
        <translation>卖出</translation>
    </message>
    <message>
        <source>Price:</source>
        <translation>价格：</translation>
    </message>
    <message>
        <source>Amount:</source>
        <translation>数量：</translation>
    </message>
</context>
<context>
    <name>SellOutPage.ui</name>
    <message>
        <source>Transaction list:</source>
        <translation>交易列表：</translation>
    </message>
    <message>
        <source>Add Transaction</source>
        <translation>添加交易</translation>
    </message>
    <message>
        <source>Clear transactions</source>
        <translation>清除交易</translation>
    </message>
    <message>
        <source>Target profit:</source>
        <translation>目标收益：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Sell price:</source>
        <translation>卖出价格：</translation>
    </message>
    <message>
        <source>Fix price:</source>
        <translation>补仓价格：</translation>
    </message>
    <message>
        <source>Quit sell price:</source>
        <translation>清仓卖出价格：</translation>
    </message>
    <message>
        <source>Quit fix price:</source>
        <translation>清仓补仓价格：</translation>
    </message>
</context>
</TS>
