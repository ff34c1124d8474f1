/*
 * Passes the print engine's questions about wax, bottles, temperatures and mail on to the
 * machine's shared services. The background service is looked up afresh in each call that needs it
 * and may be null, so every such method has its own answer for that case. Nothing is kept here
 * between calls.
 */
#include "print/JobServices.h"

#include "core/MailCommand.h"
#include "core/Singleton.h"
#include "service/BackgroundService.h"
#include "service/TempCtl.h"

#include <cstdint>

namespace {

QString serialOf(const CardRecord& card)
{
    // A serial may fill its array with no terminating zero; the bounded length keeps the read
    // inside the array.
    return QString::fromLatin1(card.serial, int(qstrnlen(card.serial, sizeof card.serial)));
}

class MachineJobServices : public JobServices {
public:
    // No service yet: no head reading to wait for.
    bool headsNeedWax() override
    {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        return service && service->checkHeadInkLevels();
    }
    QString headsNeedingWax() override
    {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        return service ? service->lowHeadsText() : QString();
    }
    void applyTempProfile(int profile) override
    {
        Singleton<TempCtl>::instance()->applyTempProfile(std::uint8_t(profile));
    }
    bool temperaturesReady() override { return Singleton<TempCtl>::instance()->isTempReady(); }
    bool bottleCardsBeingRead() override
    {
        // A service that does not run has no card watch: no read to wait for.
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        return service && service->isRunning() && service->materialBottles().readingCards();
    }
    bool bottleAmountsKnown() override
    {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (!service || !service->isRunning())
            return true; // no service: nothing is fed either way, and the job says so on its own
        const MaterialBottles& bottles = service->materialBottles();
        // One known bottle of each pair is enough: 2 and 5 known gives true, 2 and 3 known without
        // 4 or 5 gives false.
        return (bottles.amountKnown(2) || bottles.amountKnown(3)) && (bottles.amountKnown(4) || bottles.amountKnown(5));
    }
    BottleSerials bottleSerials() override
    {
        BottleSerials serials;
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (!service)
            return serials;
        std::uint8_t structure = 0, support = 0;
        const MaterialBottles::Cards cards = service->materialBottles().getCards(structure, support);
        // The index is checked against the cards of the same call; one out of range leaves that
        // serial empty.
        if (structure < cards.size())
            serials.structure = serialOf(cards[structure]);
        if (support < cards.size())
            serials.support = serialOf(cards[support]);
        return serials;
    }
    void sendMail(const QString& subject, const QString& body) override { SendNotificationEmail(subject, body); }
};

} // namespace

JobServices& machineJobServices()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for a whole job.
    static MachineJobServices services;
    return services;
}
