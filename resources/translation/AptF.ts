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
    <message>
        <source>Review…</source>
        <translation>检查…</translation>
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
    <message>
        <source>No face found: review before sharing</source>
        <translation>未发现人脸：分享前请检查</translation>
    </message>
    <message>
        <source>1 face masked</source>
        <translation>已遮盖 1 张人脸</translation>
    </message>
    <message numerus="yes">
        <source>%n faces masked</source>
        <translation>
            <numerusform>已遮盖 %n 张人脸</numerusform>
        </translation>
    </message>
    <message>
        <source>No connection to the program</source>
        <translation>未连接到程序</translation>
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
<context>
    <name>MaskReviewWindow</name>
    <message>
        <source>Review masks</source>
        <translation>检查遮盖</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>适合窗口</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Remove box</source>
        <translation>删除方框</translation>
    </message>
    <message>
        <source>Applying…</source>
        <translation>正在应用…</translation>
    </message>
    <message>
        <source>Drag to add a box; select one and press Delete to remove it.</source>
        <translation>拖动以添加方框；选中方框后按 Delete 删除。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
</context>
<context>
    <name>ErrorCodeTranslator</name>
    <message>
        <source>The reviewed boxes cannot be read</source>
        <translation>无法读取检查后的方框</translation>
    </message>
    <message>
        <source>A reviewed box is empty or reaches outside the picture</source>
        <translation>有方框为空或超出图片范围</translation>
    </message>
    <message>
        <source>Too many boxes to apply</source>
        <translation>方框过多，无法应用</translation>
    </message>
    <message>
        <source>The picture changed or vanished since it was masked</source>
        <translation>图片在遮盖后已被更改或删除</translation>
    </message>
</context>
</TS>
