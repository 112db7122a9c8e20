#pragma once

#include <httplib.h>

#include <string>

// An httplib server that also serves a request handed to it in memory, without a socket, through
// the same parsing, routing and handlers as one that arrives over a connection: tools and
// fuzzers drive a service this way.
class InProcessHttpServer : public httplib::Server {
public:
    struct Reply {
        // 0 when the request could not be read and nothing was answered.
        int status = 0;
        std::string body;
    };

    // One POST to `path`; `contentType` is the value of that header, without line breaks.
    Reply post(const std::string &path, const std::string &contentType, const std::string &body);
};
