// A relay between libpq and a test server that breaks the connection at a chosen moment of a flush.
//
// It listens on a Unix socket in a folder of its own (the URI's "host") and relays every
// connection to the server's socket, reading the protocol's messages both ways so that it can
// break the connection once, at the moment asked for:
// - BeforeCommit: the client's COMMIT never reaches the server, which rolls the transaction back;
// - AfterCommit: the COMMIT reaches the server and commits, but its reply never reaches the client;
// - DuringCopy: in the middle of the next COPY's data.
// Either way both sockets close, as when a network or a server goes away.
#pragma once

#include "support/temp_folder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace postgres_test {

enum class TBreak { BeforeCommit, AfterCommit, DuringCopy };

class TProxy {
public:
    explicit TProxy(const std::string& serverFolder) : server_(serverFolder + "/.s.PGSQL.5432")
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = AddressOf(folder_.File(".s.PGSQL.5432"));
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
            throw std::runtime_error("the proxy cannot listen");
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~TProxy()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        for (std::thread& relay : relays_) relay.join();
        ::close(listener_);
    }
    TProxy(const TProxy&) = delete;
    TProxy& operator=(const TProxy&) = delete;

    // The URI of a database through the proxy.
    std::string Uri(const std::string& database, const std::string& user = "traf") const
    {
        return "postgresql://" + user + "@/" + database + "?host=" + folder_.Path().string();
    }
    // Breaks the connections at these moments, one after the other: each once, at the first
    // connection that reaches it after the one before came.
    void Arm(std::vector<TBreak> moments)
    {
        std::lock_guard lock(mutex_);
        armed_.assign(moments.begin(), moments.end());
    }
    // The moments that came.
    int Breaks() const { return breaks_; }

private:
    static sockaddr_un AddressOf(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    void Accept()
    {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = AddressOf(server_);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            relays_.emplace_back([this, client, server] { Relay(client, server); });
        }
    }

    // One message of the protocol: a type byte (none for the start-up messages) and a length that
    // counts itself.
    static bool NextMessage(std::string& buffer, bool typed, std::string& message)
    {
        const std::size_t header = typed ? 5 : 4;
        if (buffer.size() < header) return false;
        uint32_t length = 0;
        for (std::size_t i = header - 4; i < header; ++i) length = length << 8 | static_cast<unsigned char>(buffer[i]);
        const std::size_t total = header - 4 + length;
        if (buffer.size() < total) return false;
        message = buffer.substr(0, total);
        buffer.erase(0, total);
        return true;
    }

    static bool IsCommit(const std::string& message)
    {
        std::string text;
        if (message[0] == 'Q') {
            text = message.substr(5);
        } else if (message[0] == 'P') {   // Parse: statement name, then the statement
            const std::size_t name = message.find('\0', 5);
            if (name == std::string::npos) return false;
            text = message.substr(name + 1);
        } else {
            return false;
        }
        text = text.substr(0, text.find('\0'));
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) || c == ';'; }), text.end());
        return text == "commit" || text == "end";
    }

    bool Take(TBreak moment)
    {
        std::lock_guard lock(mutex_);
        if (armed_.empty() || armed_.front() != moment) return false;
        armed_.pop_front();
        ++breaks_;
        return true;
    }

    static bool Send(int fd, const std::string& bytes)
    {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) return false;
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    void Relay(int client, int server)
    {
        std::string fromClient, fromServer, message;
        bool clientTyped = false;      // past the start-up message
        bool sslAnswerDue = false;     // the server answers an encryption request with one byte
        bool commitSent = false;       // AfterCommit: the COMMIT went on; its Sync is next
        bool swallowing = false;       // AfterCommit: the server's answer is dropped, then the end
        bool open = true;
        while (open && !stopping_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 100) < 0) break;
            char chunk[65536];
            for (int side = 0; side < 2 && open; ++side) {
                if ((fds[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t count = ::recv(fds[side].fd, chunk, sizeof chunk, 0);
                if (count <= 0) {
                    open = false;
                    break;
                }
                (side == 0 ? fromClient : fromServer).append(chunk, static_cast<std::size_t>(count));
            }
            while (open && NextMessage(fromClient, clientTyped, message)) {
                if (!clientTyped) {
                    const uint32_t code = static_cast<unsigned char>(message[4]) << 24 | static_cast<unsigned char>(message[5]) << 16 |
                                          static_cast<unsigned char>(message[6]) << 8 | static_cast<unsigned char>(message[7]);
                    sslAnswerDue = code == 80877103 || code == 80877104;
                    clientTyped = !sslAnswerDue;
                } else if (IsCommit(message) && Take(TBreak::BeforeCommit)) {
                    open = false;
                    break;
                } else if (IsCommit(message) && Take(TBreak::AfterCommit)) {
                    commitSent = true;
                } else if (message[0] == 'd' && Take(TBreak::DuringCopy)) {
                    open = false;
                    break;
                }
                open = Send(server, message);
                if (commitSent && (message[0] == 'S' || message[0] == 'Q')) swallowing = true;
            }
            if (sslAnswerDue && !fromServer.empty()) {
                open = open && Send(client, fromServer.substr(0, 1));
                fromServer.erase(0, 1);
                sslAnswerDue = false;
                clientTyped = true;
            }
            while (open && !sslAnswerDue && NextMessage(fromServer, true, message)) {
                if (swallowing) {
                    // The transaction is committed once the server says it is ready again.
                    if (message[0] == 'Z') open = false;
                    continue;
                }
                open = Send(client, message);
            }
        }
        ::close(client);
        ::close(server);
    }

    TTempFolder folder_;
    std::string server_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::deque<TBreak> armed_;
    std::atomic<int> breaks_{0};
    std::thread acceptor_;
    std::vector<std::thread> relays_;
};

} // namespace postgres_test
