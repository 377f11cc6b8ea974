// Reverse name lookups: a blocking resolver interface and a one-at-a-time asynchronous channel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/worker_thread.h"

// Turns an address text (dotted IPv4 or IPv6) into a host name, blocking; empty text when there is none.
class THostResolver {
public:
    virtual ~THostResolver() = default;
    virtual std::string ResolveName(const std::string& addressText) = 0;
};

// The system's resolver (getnameinfo, IPv4 and IPv6). Only programs use it; tests pass their own.
class TSystemResolver final : public THostResolver {
public:
    std::string ResolveName(const std::string& addressText) override;
};

THostResolver& SystemResolver();

struct TLookupCompletion {
    int ErrorCode = 0;    // 0 when a name was found
    std::string Name;
};

// The lookup channel of the traffic aggregator: one lookup at a time; starting one supersedes a
// lookup still in progress, which then never completes. Completions are taken by the thread that
// runs the aggregator, so they arrive there.
class TReverseLookup {
public:
    virtual ~TReverseLookup() = default;
    virtual void StartLookup(const std::string& addressText) = 0;
    // The completion of the latest started lookup, once it is done; each is taken once.
    virtual std::optional<TLookupCompletion> TakeCompletion() = 0;
};

// TReverseLookup over a blocking resolver, run on a worker thread. completionReady is called on
// the worker whenever a completion can be taken; the host uses it to wake the aggregator's thread.
class TAsyncReverseLookup final : public TReverseLookup {
public:
    TAsyncReverseLookup(THostResolver& resolver, std::function<void()> completionReady);
    ~TAsyncReverseLookup() override;
    TAsyncReverseLookup(const TAsyncReverseLookup&) = delete;
    TAsyncReverseLookup& operator=(const TAsyncReverseLookup&) = delete;

    void StartLookup(const std::string& addressText) override;
    std::optional<TLookupCompletion> TakeCompletion() override;

private:
    void Run();

    THostResolver& resolver_;
    std::function<void()> completionReady_;
    uint64_t latestRequest_ = 0;          // id of the lookup whose completion counts
    std::optional<std::string> pending_;  // address of the latest request not yet begun
    std::optional<TLookupCompletion> completion_;
    TWorkerThread worker_;   // last: stopped before the members above go
};
