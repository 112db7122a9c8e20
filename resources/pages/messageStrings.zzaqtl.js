// The messages that the pages show in Chinese, keyed by the English text the back end sends.
function MessageStringObject() {
    this.messageStringObject = {
        messageStrings: [
            {messageId: "Amqp error: ", messageContent: "高级消息队列协议错误："},
            {messageId: "Stock code is invalid", messageContent: "股票代码无效"},
            {messageId: "Can not connect to rabbitmq-server", messageContent: "无法连接到RabbitMq服务器"},
            {messageId: "Xunfei recognize sdk appid is not right", messageContent: "讯飞语音识别SDK的APPID不正确"},
            {messageId: "Vocalith resources directory does not exist", messageContent: "三维人像的资源目录不存在"},
            {messageId: "Hello, can I help you?", messageContent: "你好，需要帮助吗？"},
            {messageId: "appid = %1, work_dir = .", messageContent: "appid = %1, work_dir = ."},
            {messageId: "Assess the short term oppotunity of one stock", messageContent: "评估单个股票的短期机会"},
            {messageId: "Start", messageContent: "开始"},
            {messageId: "Stock code:", messageContent: "股票代码："},
            {messageId: "Initial money:", messageContent: "初始资金："},
            {messageId: "Target profit:", messageContent: "目标收益："},
            {messageId: "Estimated profit:", messageContent: "估算收益："},
            {messageId: "Estimated buy in price:", messageContent: "估算买入价格："},
            {messageId: "OK", messageContent: "确定"},
            {messageId: "Background:", messageContent: "背景："},
            {messageId: "Vantix", messageContent: "万析股票助手"},
            {messageId: "Next", messageContent: "下一个"},
            {messageId: "Request could not be sent: the assess-stock server cannot be reached",
                messageContent: "请求无法发送：无法连接股票评估服务器"},
            {messageId: "No answer from the assess-stock server", messageContent: "股票评估服务器没有应答"}
        ]
    }
    console.log("message stirng: " + JSON.stringify(this.messageStringObject))

    var strings = this.messageStringObject.messageStrings
    this.messageMap = {}
    for (var i = 0; i < strings.length; ++i) {
        this.messageMap[strings[i].messageId] = strings[i].messageContent
    }
    console.log("message stirng length: " + strings.length)
}
