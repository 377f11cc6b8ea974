// The system resolver and the asynchronous one-lookup-at-a-time channel.
#include "capture/host_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::string TSystemResolver::ResolveName(const std::string& addressText)
{
    // Dotted IPv4 or IPv6 text; the family decides which socket address getnameinfo gets.
    sockaddr_storage storage{};
    socklen_t length = 0;
    // The storage is zeroed, so the port and other fields stay 0; length tells getnameinfo which
    // structure it holds, and text of neither family gives an empty name at once.
    if (auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage); inet_pton(AF_INET, addressText.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        length = sizeof(sockaddr_in);
    } else if (auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
               inet_pton(AF_INET6, addressText.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        length = sizeof(sockaddr_in6);
    } else {
        return {};
    }
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes getnameinfo fail instead of returning the numeric text when no name
    // exists, so that case also yields an empty name.
    const int result = getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host, nullptr, 0,
                                   NI_NAMEREQD);
    return result == 0 ? std::string(host) : std::string();
}

THostResolver& SystemResolver()
{
    static TSystemResolver resolver;
    return resolver;
}

TAsyncReverseLookup::TAsyncReverseLookup(THostResolver& resolver, std::function<void()> completionReady)
    : resolver_(resolver), completionReady_(std::move(completionReady))
{
    // The worker starts only after every other member is initialized, as worker_ is declared last.
    worker_.Start([this] { Run(); });
}

TAsyncReverseLookup::~TAsyncReverseLookup()
{
    worker_.Stop();
}

void TAsyncReverseLookup::StartLookup(const std::string& addressText)
{
    {
        std::lock_guard lock(worker_.Mutex());
        // The id only rises under the mutex; Run compares the id it saw when it took the address
        // against the latest one.
        ++latestRequest_;
        pending_ = addressText;
        completion_.reset();   // a superseded lookup never completes
    }
    worker_.Changed().notify_all();
}

std::optional<TLookupCompletion> TAsyncReverseLookup::TakeCompletion()
{
    std::lock_guard lock(worker_.Mutex());
    // Moving from an optional leaves it engaged, hence the explicit reset; each completion is
    // handed out once.
    std::optional<TLookupCompletion> taken = std::move(completion_);
    completion_.reset();
    return taken;
}

void TAsyncReverseLookup::Run()
{
    std::unique_lock lock(worker_.Mutex());
    while (true) {
        worker_.Changed().wait(lock, [this] { return worker_.Stopping() || pending_.has_value(); });
        if (worker_.Stopping()) return;
        const std::string address = std::move(*pending_);
        pending_.reset();
        const uint64_t request = latestRequest_;

        // The lock is released across the blocking lookup so StartLookup and TakeCompletion are
        // not held up by it.
        lock.unlock();
        std::string name = resolver_.ResolveName(address);
        lock.lock();

        if (request != latestRequest_ || worker_.Stopping()) continue;   // superseded meanwhile: dropped
        // An empty name is reported as error code 1.
        completion_ = TLookupCompletion{name.empty() ? 1 : 0, std::move(name)};
        // The callback runs without the lock, so it may itself call TakeCompletion.
        lock.unlock();
        if (completionReady_) completionReady_();
        lock.lock();
    }
}
