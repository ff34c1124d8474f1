#pragma once
// What a print job needs of the machine's services: the heads' wax levels, the temperature profiles, the serial
// numbers of the bottles in use, and the mail. The main window hands the print engine the machine's own
// (machineJobServices()); tests hand in their own. An engine that was handed none refuses every job before it
// moves or heats anything.

#include <QString>

struct BottleSerials {
    QString structure;
    QString support;
};

class JobServices {
public:
    virtual ~JobServices() = default;
    // True while some head is below its full wax level.
    virtual bool headsNeedWax() = 0;
    // The heads headsNeedWax waits for (head, wax, level and full level), for the operator; empty when unknown.
    virtual QString headsNeedingWax() { return {}; }
    virtual void applyTempProfile(int profile) = 0;
    virtual bool temperaturesReady() = 0;
    virtual BottleSerials bottleSerials() = 0;
    // The bottles' cards are being read (at the start, or after a door close): until the read ends no bottle's
    // amount is known, and wax from a bottle whose amount is not known is neither fed nor booked.
    virtual bool bottleCardsBeingRead() { return false; }
    // Each wax has a bottle whose amount is known (its card was read since the last door close).
    virtual bool bottleAmountsKnown() { return true; }
    // The job's mails at its start and its end.
    virtual void sendMail(const QString& subject, const QString& body) = 0;
};

// The background service (when it runs), the temperature profiles and the mail program.
JobServices& machineJobServices();
