#include "net/MacConsensus.h"

namespace corvane {

void TMacConsensus::Asked(TClock::time_point at)
{
    if (!FirstAsked_)
        FirstAsked_ = at;
    // The first request after the first reply is the one that must bring it again.
    if (State_ == EState::Confirming && !ConfirmAsked_ && at >= *FirstReply_)
        ConfirmAsked_ = at;
}

TMacConsensus::EState TMacConsensus::Replied(TClock::time_point at, const THWAddr& mac)
{
    if (State_ == EState::Agreed || State_ == EState::Conflict)
        return State_;
    // Queued before we asked: nobody's answer to us.
    if (!FirstAsked_ || at <= *FirstAsked_)
        return State_;
    if (State_ == EState::Asking) {
        MAC_ = mac;
        FirstReply_ = at;
        State_ = EState::Confirming;
        return State_;
    }
    if (mac != MAC_) {
        MAC_ = EmptyHWAddr;
        State_ = EState::Conflict;
        return State_;
    }
    // The same MAC again counts once it answers the request sent after the first reply.
    if (ConfirmAsked_ && at > *ConfirmAsked_)
        State_ = EState::Agreed;
    return State_;
}

}
