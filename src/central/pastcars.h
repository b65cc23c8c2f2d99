#pragma once

class CarHistory;

// Asks the person at the site whether the cars kept from before a central database was set up go
// to it as well; the program answers with a message box, tests with a fixed answer.
class PastQuestion
{
public:
    virtual ~PastQuestion() = default;
    virtual bool sendPast(int cars) = 0;
};

// Called when a site's central database has just been set up. The history keeps no outbox
// without one, so the cars from before would never reach the centre: asks once per history
// (never again, whatever the answer) and records the answer. When they are to go, the sender
// moves them into the outbox a part at a time in the background. True when it asked.
bool offerPast(CarHistory &history, PastQuestion &question);
