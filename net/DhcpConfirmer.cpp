#include "net/DhcpConfirmer.h"

#include <algorithm>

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
    TConfirmTarget target;
    if (!Probe_->Locate(ip, target))
        return false; // a client does not hold such an address on our links
    if (Entries_.size() >= Limits_.MaxPending) {
        Erase(Order_.front());
        ++Evicted_;
    }
    TEntry& entry = Entries_[ip];
    entry.Target = target;
    entry.Target.IPv4 = ip;
    entry.PacketMAC = candidate.MAC;
    entry.Order = Order_.insert(Order_.end(), ip);
    entry.Due = Due_.emplace(now + Limits_.Interval, ip);
    return true;
}

void TDhcpConfirmer::Erase(std::uint32_t ipv4)
{
    const auto it = Entries_.find(ipv4);
    if (it == Entries_.end())
        return;
    Order_.erase(it->second.Order);
    Due_.erase(it->second.Due);
    Entries_.erase(it);
}

void TDhcpConfirmer::Answer(const TConfirmAnswer& answer, std::vector<TFound>& found)
{
    const auto it = Entries_.find(answer.IPv4);
    if (it == Entries_.end() || it->second.Sent == 0)
        return;
    const TEntry& entry = it->second;
    THWAddr mac;
    if (answer.Resolved) {
        if (!entry.Target.Resolves || answer.IfIndex != entry.Target.IfIndex || answer.Target != entry.Target.Source)
            return;
        mac = answer.MAC;
    } else {
        // Where the link can be asked, only its answer names the MAC.
        if (entry.Target.Resolves)
            return;
        if (!Probe_->SystemMAC(entry.Target, mac))
            mac = entry.PacketMAC; // no resolution possible: the packet's word is all there is
    }
    found.push_back({MakeIPv4Addr(answer.IPv4), mac});
    Erase(answer.IPv4);
}

void TDhcpConfirmer::Serve(TClock::time_point now, const TReport& report)
{
    std::vector<TFound> found;
    Probe_->Read(Limits_.ReadBurst, [&](const TConfirmAnswer& answer) { Answer(answer, found); });
    while (!Due_.empty() && Due_.begin()->first <= now) {
        const std::uint32_t ip = Due_.begin()->second;
        TEntry& entry = Entries_.at(ip);
        THWAddr mac;
        if (!entry.Target.Resolves && entry.Sent > 0 && Probe_->SystemMAC(entry.Target, mac)) {
            found.push_back({MakeIPv4Addr(ip), mac});
            Erase(ip);
            continue;
        }
        if (entry.Sent >= Limits_.Tries) {
            Erase(ip); // silent through every try
            continue;
        }
        Probe_->Ask(entry.Target);
        ++entry.Sent;
        Due_.erase(entry.Due);
        entry.Due = Due_.emplace(now + Limits_.Interval, ip);
    }
    for (const TFound& f : found)
        report(f.IP, f.MAC);
}

TDhcpConfirmer::TClock::time_point TDhcpConfirmer::NextDue() const
{
    return Due_.empty() ? TClock::time_point::max() : Due_.begin()->first;
}

}
