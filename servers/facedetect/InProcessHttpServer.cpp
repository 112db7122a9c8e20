/*
 * Serves one request held in memory through httplib's own request processing. post() writes out a
 * raw HTTP/1.1 request and wraps it in a MemoryStream, process_request() reads, routes and handles
 * it and writes the answer back into the stream, and replyFrom() splits the status code and body
 * out of what was written.
 */
#include "InProcessHttpServer.h"

#include <algorithm>
#include <cstring>

namespace {

// A connection in memory: reads the request, keeps what is written back.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string request)
        : m_request(std::move(request))
    {
    }

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }

    ssize_t read(char *ptr, size_t size) override
    {
        // Once the request is used up, reads return 0, which httplib takes as the end of the
        // stream.
        const size_t count = std::min(size, m_request.size() - m_read);
        std::memcpy(ptr, m_request.data() + m_read, count);
        m_read += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        m_written.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { loopback(ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { loopback(ip, port); }
    // No socket backs this stream.
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string &written() const { return m_written; }

private:
    static void loopback(std::string &ip, int &port)
    {
        ip = "127.0.0.1";
        port = 0;
    }

    const std::string m_request;
    size_t m_read = 0;
    std::string m_written;
};

// "HTTP/1.1 200 OK\r\n<headers>\r\n\r\n<body>"
InProcessHttpServer::Reply replyFrom(const std::string &response)
{
    // statusAt is 9, so "HTTP/1.1 200 OK" yields substr(9, 3) = "200".
    constexpr size_t statusAt = sizeof("HTTP/1.1 ") - 1;
    const size_t headersEnd = response.find("\r\n\r\n");
    // With nothing written, or no end of headers, the status stays 0.
    if (response.size() < statusAt + 3 || headersEnd == std::string::npos) {
        return {};
    }
    return {std::stoi(response.substr(statusAt, 3)), response.substr(headersEnd + 4)};
}

} // namespace

InProcessHttpServer::Reply InProcessHttpServer::post(const std::string &path, const std::string &contentType,
                                                     const std::string &body)
{
    // Content-Length makes httplib read exactly the body, and Connection: close ends the exchange
    // after one reply.
    MemoryStream connection("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                            body);
    bool closed = false;
    process_request(connection, true, closed, [](httplib::Request &) {});
    return replyFrom(connection.written());
}
