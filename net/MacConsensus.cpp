/*
 * Records when our requests went out and which MAC each later reply names, following each MAC as a
 * candidate until one is confirmed across a request and keeps within the flood rate for Settle.
 * Asked keeps Requests_ sorted so that RequestsBy and AskedBetween can binary-search it. Replied
 * updates counts, flood marks, agreement times and the owed prompt. Decide, DecideAt and State all
 * pick the earliest agreed candidate still believed through FirstAgreed.
 */
#include "net/MacConsensus.h"

#include <algorithm>

namespace corvane {

void TMacConsensus::Asked(TClock::time_point at)
{
    if (!Requests_.empty())
        at = std::max(at, Requests_.back()); // keeps them sorted for AskedBetween
    Requests_.push_back(at);
    // A request sent while a reply was owed is that prompt, so the next late reply owes no further
    // one; a flood can thus at most double our request rate.
    LastWasPrompt_ = Owed_;
    Owed_ = false;
}

TMacConsensus::TCandidate* TMacConsensus::Find(const THWAddr& mac)
{
    const auto it = std::find_if(Candidates_.begin(), Candidates_.end(),
                                 [&](const TCandidate& c) { return c.MAC == mac; });
    return it == Candidates_.end() ? nullptr : &*it;
}

TMacConsensus::TCandidate* TMacConsensus::Add(const THWAddr& mac, TClock::time_point at)
{
    // When full, a slot is reused rather than added; nullptr when every candidate is a flood, and
    // the reply is then not counted.
    if (Candidates_.size() >= MaxCandidates) {
        // Make room from the least promising: heard once, longest ago. A known
        // flood keeps its place, or it could come back with a clean record.
        TCandidate* victim = nullptr;
        for (TCandidate& c : Candidates_)
            if (!c.Flood && (!victim || (c.Count < victim->Count ||
                                         (c.Count == victim->Count && c.First < victim->First))))
                victim = &c;
        if (!victim)
            return nullptr;
        *victim = TCandidate{};
        victim->MAC = mac;
        victim->First = at;
        return victim;
    }
    Candidates_.push_back(TCandidate{mac, at, 0, false, std::nullopt});
    return &Candidates_.back();
}

std::uint32_t TMacConsensus::RequestsBy(TClock::time_point at) const
{
    // Requests at 0, 250 and 500 ms with at = 250 ms give 2, since upper_bound also counts a
    // request sent at exactly that time.
    return static_cast<std::uint32_t>(std::upper_bound(Requests_.begin(), Requests_.end(), at) - Requests_.begin());
}

bool TMacConsensus::AskedBetween(TClock::time_point after, TClock::time_point before) const
{
    const auto it = std::lower_bound(Requests_.begin(), Requests_.end(), after);
    // True when the first request at or after `after` went out strictly before `before`.
    return it != Requests_.end() && *it < before;
}

TMacConsensus::EState TMacConsensus::Replied(TClock::time_point at, const THWAddr& mac)
{
    if (Agreed_)
        return EState::Agreed;
    // Queued before we asked: nobody's answer to us.
    if (Requests_.empty() || at <= Requests_.front())
        return State();
    TCandidate* c = Find(mac);
    if (!c && !(c = Add(mac, at)))
        return State();
    ++c->Count;
    // A reply read late is held against the requests that had gone out when it came.
    if (c->Count > AnswersPerRequest * RequestsBy(at))
        c->Flood = true;
    if (c->Flood)
        return State();
    Heard_ = true;
    if (!c->AgreedAt && c->Count >= 2 && AskedBetween(c->First, at))
        c->AgreedAt = at;
    if (!FirstAgreed() && at > Requests_.back() && !LastWasPrompt_)
        Owed_ = true;
    return State();
}

const TMacConsensus::TCandidate* TMacConsensus::FirstAgreed() const
{
    const TCandidate* first = nullptr;
    for (const TCandidate& c : Candidates_)
        if (c.AgreedAt && !c.Flood && (!first || *c.AgreedAt < *first->AgreedAt))
            first = &c;
    return first;
}

TMacConsensus::EState TMacConsensus::Decide(TClock::time_point now)
{
    if (!Agreed_) {
        const TCandidate* first = FirstAgreed();
        if (first && now >= *first->AgreedAt + Settle) {
            Agreed_ = true;
            Owed_ = false;
            MAC_ = first->MAC;
        }
    }
    return State();
}

TMacConsensus::TClock::time_point TMacConsensus::DecideAt() const
{
    if (Agreed_)
        return TClock::time_point::max();
    const TCandidate* first = FirstAgreed();
    return first ? *first->AgreedAt + Settle : TClock::time_point::max();
}

TMacConsensus::EState TMacConsensus::State() const
{
    if (Agreed_)
        return EState::Agreed;
    return FirstAgreed() ? EState::Agreeing : EState::Asking;
}

}
