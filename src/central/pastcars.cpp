#include "pastcars.h"

#include "history/carhistory.h"

bool offerPast(CarHistory &history, PastQuestion &question)
{
    if (!history.isOpen() || history.pastDecision().has_value()) {
        return false;
    }
    const int cars = history.pastCarCount();
    // Without a past there is nothing to ask, now or later.
    const bool send = cars > 0 && question.sendPast(cars);
    history.decidePast(send);
    return cars > 0;
}
