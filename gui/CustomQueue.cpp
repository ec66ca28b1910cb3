#include "gui/CustomQueue.h"

#include <algorithm>

namespace corvane {

void TCustomQueue::Enqueue(const TIPAddr& address)
{
    Items_.push_back(address);
    SeenSet_.push_back(address);
}

TIPAddr TCustomQueue::Dequeue()
{
    const TIPAddr address = Items_.front();
    Items_.pop_front();
    if (Items_.empty())
        SeenSet_.clear();
    return address;
}

void TCustomQueue::Clear()
{
    while (!Items_.empty())
        Dequeue();
    SeenSet_.clear();
}

bool TCustomQueue::Contains(const TIPAddr& address) const
{
    return std::any_of(SeenSet_.begin(), SeenSet_.end(), [&](const TIPAddr& a) { return a == address; });
}

}
