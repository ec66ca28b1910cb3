#include "net/DhcpConfirmer.h"

#include <algorithm>
#include <utility>

namespace corvane {

TDhcpConfirmer::TDhcpConfirmer(std::unique_ptr<TConfirmProbe> probe, TLimits limits)
    : Probe_(std::move(probe)), Limits_(limits)
{
    Limits_.MaxPending = std::max<std::size_t>(Limits_.MaxPending, 1);
}

bool TDhcpConfirmer::Submit(const TDhcpCandidate& candidate, TClock::time_point now)
{
    const std::uint32_t ip = candidate.IPv4;
    if (ip == 0 || Entries_.contains(ip))
        return false;
    // Before the route lookup: a flood that keeps us full costs nothing more.
    if (Full() && Limits_.RefuseWhenFull) {
        ++Refused_;
        return false;
    }
    TConfirmTarget target;
    if (!Probe_->Locate(ip, target))
        return false; // a client does not hold such an address on our links
    if (Full()) {
        Erase(Order_.front());
        ++Evicted_;
    }
    TEntry& entry = Entries_[ip];
    entry.Target = target;
    entry.Target.IPv4 = ip;
    entry.SubmittedMAC = candidate.MAC;
    entry.Order = Order_.insert(Order_.end(), ip);
    entry.Due = Due_.emplace(now + Limits_.FirstTry.value_or(Limits_.Interval), ip);
    return true;
}

void TDhcpConfirmer::Schedule(std::uint32_t ipv4, TEntry& entry, TClock::time_point at)
{
    Due_.erase(entry.Due);
    entry.Due = Due_.emplace(at, ipv4);
}

void TDhcpConfirmer::Erase(std::uint32_t ipv4)
{
    const auto it = Entries_.find(ipv4);
    if (it == Entries_.end())
        return;
    Order_.erase(it->second.Order);
    Due_.erase(it->second.Due);
    Agreeing_.erase(ipv4);
    Entries_.erase(it);
}

void TDhcpConfirmer::Answer(const TConfirmAnswer& answer, TClock::time_point now)
{
    const auto it = Entries_.find(answer.IPv4);
    if (it == Entries_.end() || it->second.Sent == 0)
        return;
    TEntry& entry = it->second;
    if (!answer.Resolved) {
        // Where the link can be asked, only its answer names the MAC.
        if (entry.Target.Resolves)
            return;
        THWAddr mac;
        if (!Probe_->SystemMAC(entry.Target, mac))
            mac = entry.SubmittedMAC; // no resolution possible: the submitter's word is all there is
        Found_.push_back({MakeIPv4Addr(answer.IPv4), mac, entry.SubmittedMAC});
        Erase(answer.IPv4);
        return;
    }
    if (!entry.Target.Resolves || answer.IfIndex != entry.Target.IfIndex || answer.Target != entry.Target.Source)
        return;
    // A request sent now goes out after the reply was read, so it is never
    // older than the reply.
    const TClock::time_point at = std::max(now, answer.Arrived);
    if (answer.Drops != entry.Drops) {
        // A reply we never saw may have named another MAC: start afresh, and
        // ask at once rather than lose a try to the drop. Once per try, so
        // replies that keep showing drops cannot make us ask at their rate.
        entry.Consensus.Reset();
        entry.Drops = answer.Drops;
        Agreeing_.erase(answer.IPv4);
        if (entry.DropAsked != entry.Sent) {
            entry.DropAsked = entry.Sent;
            AskAgain(answer.IPv4, entry, at);
        }
        return;
    }
    if (entry.Consensus.Replied(answer.Arrived, answer.MAC) == TMacConsensus::EState::Agreeing)
        Agreeing_.insert(answer.IPv4);
    else
        Agreeing_.erase(answer.IPv4); // its agreed MAC turned out a flood
    if (entry.Consensus.OwesRequest())
        AskAgain(answer.IPv4, entry, at); // rather than wait for the next try
}

void TDhcpConfirmer::AskAgain(std::uint32_t ipv4, TEntry& entry, TClock::time_point at)
{
    Probe_->Ask(entry.Target);
    entry.Consensus.Asked(at);
    // After the last try, the answer to this one still gets its interval.
    if (entry.Sent >= Limits_.Tries && entry.Due->first < at + Limits_.Interval)
        Schedule(ipv4, entry, at + Limits_.Interval);
}

void TDhcpConfirmer::Decide(TClock::time_point upTo)
{
    for (auto it = Agreeing_.begin(); it != Agreeing_.end();) {
        const std::uint32_t ip = *it++;
        TEntry& entry = Entries_.at(ip);
        if (entry.Consensus.Decide(upTo) == TMacConsensus::EState::Agreed) {
            Found_.push_back({MakeIPv4Addr(ip), entry.Consensus.MAC(), entry.SubmittedMAC});
            Erase(ip);
        }
    }
}

void TDhcpConfirmer::Serve(TClock::time_point now, const TReport& report)
{
    // A MAC is taken only once every reply that came before its Settle ended
    // has been read.
    const TClock::time_point readUpTo =
        Probe_->Read(Limits_.ReadBurst, [&](const TConfirmAnswer& answer) { Answer(answer, now); });
    Decide(std::min(now, readUpTo));
    while (!Due_.empty() && Due_.begin()->first <= now) {
        const std::uint32_t ip = Due_.begin()->second;
        TEntry& entry = Entries_.at(ip);
        THWAddr mac;
        if (!entry.Target.Resolves && entry.Sent > 0 && Probe_->SystemMAC(entry.Target, mac)) {
            Found_.push_back({MakeIPv4Addr(ip), mac, entry.SubmittedMAC});
            Erase(ip);
            continue;
        }
        if (entry.Sent >= Limits_.Tries) {
            if (Agreeing_.contains(ip)) {
                // A MAC agreed in time is seen through its Settle.
                Schedule(ip, entry, std::max(now + std::chrono::milliseconds(1), entry.Consensus.DecideAt()));
                continue;
            }
            Erase(ip); // silent (or never consistent) through every try
            continue;
        }
        Probe_->Ask(entry.Target);
        if (entry.Target.Resolves) {
            if (entry.Sent == 0)
                entry.Drops = Probe_->Drops();
            entry.Consensus.Asked(now);
        }
        ++entry.Sent;
        Schedule(ip, entry, now + Limits_.Interval);
    }
    // Handed over from a copy: a report may submit anew.
    const std::vector<TFound> confirmed = std::exchange(Found_, {});
    for (const TFound& f : confirmed)
        report(f.IP, f.MAC, f.Submitted);
}

TDhcpConfirmer::TClock::time_point TDhcpConfirmer::NextDue() const
{
    TClock::time_point next = Due_.empty() ? TClock::time_point::max() : Due_.begin()->first;
    for (const std::uint32_t ip : Agreeing_)
        next = std::min(next, Entries_.at(ip).Consensus.DecideAt());
    return next;
}

}
