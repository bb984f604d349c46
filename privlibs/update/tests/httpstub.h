// A loopback HTTP server for the update check's requests: it records each request line and
// answers with the bytes it was given, then closes, stalls or says nothing at all.
#pragma once

#include <string>
#include <vector>

#include "zel/zelthread.h"

class HttpStub : public ZelThread
{
public:
    enum class After
    {
        Close,
        // Keeps the connection open after the bytes until the client gives up.
        Stall,
    };

    HttpStub();
    ~HttpStub() override;

    // "http://127.0.0.1:<port>/check.php?"
    std::string Endpoint() const;
    // The next connections get these bytes; none at all with silent set.
    void Answer(const std::string& bytes, After after = After::Close, bool silent = false);
    // A plain "HTTP/1.0 200 OK" answer with the body and its length.
    static std::string Ok(const std::string& body);
    // The request targets ("/check.php?...") in arrival order.
    std::vector<std::string> Requests();

    void Run() override;

private:
    void Serve(int fd);
    // Waits until the client closes or the server is asked to stop.
    void WaitForClose(int fd);

    int listenFd = -1;
    int port = 0;
    ZelThreadLock lock{"HttpStub::lock"};
    std::string bytes;
    After after = After::Close;
    bool silent = false;
    std::vector<std::string> requests;
};
