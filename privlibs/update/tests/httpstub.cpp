/*
 * Runs a small HTTP server on its own thread, so that the update check can be tested over a real
 * socket. The constructor opens the port and starts the thread; Run then takes connections one
 * after another and Serve handles each. The test's thread sets the answer and reads the recorded
 * requests, and a lock guards what both sides share. Waits are cut into 20 ms polls so that a
 * request to stop is noticed soon.
 */
#include "privlibs/update/tests/httpstub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

HttpStub::HttpStub() : ZelThread("httpstub")
{
    listenFd = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below finds out which.
    addr.sin_port = 0;
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listenFd, 8) == 0)
    {
        socklen_t len = sizeof addr;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    // Started last, so that the thread finds listenFd and port already set.
    Start();
}

HttpStub::~HttpStub()
{
    // The thread is stopped before the descriptor it polls is closed.
    Stop(true);
    if (listenFd >= 0) close(listenFd);
}

std::string HttpStub::Endpoint() const
{
    return "http://127.0.0.1:" + std::to_string(port) + "/check.php?";
}

void HttpStub::Answer(const std::string& b, After a, bool s)
{
    lock.Lock();
    bytes = b;
    after = a;
    silent = s;
    lock.Unlock();
}

std::string HttpStub::Ok(const std::string& body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::vector<std::string> HttpStub::Requests()
{
    lock.Lock();
    std::vector<std::string> copy = requests;
    lock.Unlock();
    return copy;
}

void HttpStub::Run()
{
    while (!TestDestroy())
    {
        pollfd p{listenFd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        Serve(fd);
        close(fd);
    }
}

void HttpStub::Serve(int fd)
{
    std::string head;
    char buffer[2048];
    // A request may arrive in pieces, so reading goes on until the blank line that ends the
    // headers.
    while (head.find("\r\n\r\n") == std::string::npos && !TestDestroy())
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        head.append(buffer, size_t(n));
    }
    lock.Lock();
    // "GET /a HTTP/1.0" has spaces at 3 and 6, so the two characters from 4, "/a", are recorded.
    const size_t space = head.find(' ');
    const size_t end = head.find(' ', space + 1);
    if (space != std::string::npos && end != std::string::npos)
        requests.push_back(head.substr(space + 1, end - space - 1));
    // Copied under the lock, so that Answer and Requests aren't held up while this connection
    // sends or stalls.
    const std::string answer = bytes;
    const After then = after;
    const bool quiet = silent;
    lock.Unlock();

    if (quiet)
    {
        WaitForClose(fd);
        return;
    }
    size_t sent = 0;
    while (sent < answer.size())
    {
        // May take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
        // an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
    if (then == After::Stall) WaitForClose(fd);
}

void HttpStub::WaitForClose(int fd)
{
    char buffer[256];
    while (!TestDestroy())
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        // Whatever the client still sends is thrown away; 0 means that it has closed.
        if (read(fd, buffer, sizeof buffer) <= 0) return;
    }
}
