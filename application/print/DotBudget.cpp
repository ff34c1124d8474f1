/*
 * Adds up fired dots from the layer images. countLayer feeds both tallies: the support total,
 * which the feeding handler resets, and the mass per head, which restarts once one head passes the
 * limit. The total is atomic; the head masses are not, so their calls need a single thread.
 */
#include "print/DotBudget.h"

#include "core/ConfigAccessors.h"
#include "core/LogLine.h"
#include "core/Singleton.h"
#include "machine/MachineHooks.h"
#include "print/DotCounting.h"

DotBudget::DotBudget()
{
    setSupportWaxFedHandler([this] { initTotalPot(); });
}

DotBudget::~DotBudget()
{
    // The handler captures this, so it must not outlive the object.
    setSupportWaxFedHandler({});
}

bool DotBudget::countLayer(const LayerImages& images, float topMass)
{
    const QImage& supportImage = images.support;
    const QImage& modelImage = images.model;
    const int rows = modelImage.height();
    // The support image is counted with the model's row count, so a different shape is skipped.
    if (supportImage.height() == rows && supportImage.bytesPerLine() == modelImage.bytesPerLine()) {
        const auto support = countBands(supportImage.constBits(), std::size_t(supportImage.bytesPerLine()), rows);
        for (std::uint64_t count : support)
            totalPot_.fetch_add(count);
    }
    if (topMass == 0)
        return false;

    const double dotDropMass = Singleton<SysConfig>::instance()->getNumber(QStringLiteral("DotDropMass"));
    const auto model = countBands(modelImage.constBits(), std::size_t(modelImage.bytesPerLine()), rows);
    // For example, 2e9 counted dots at a DotDropMass of 5 add 10.
    for (int k = 0; k < 3; ++k)
        headMass_[k] += double(model[std::size_t(k)]) * dotDropMass / 1e9;
    // Reaching topMass exactly is not enough, and one head past it restarts all three.
    if (headMass_[0] > topMass || headMass_[1] > topMass || headMass_[2] > topMass) {
        qWarning() << (merrowLogPrefix("CheckDropMass", __LINE__) +
                       QStringLiteral("m_head1Mass=%1, m_head2Mass=%2,m_head3mass=%3,dotDropMass=%4,topmass=%5")
                           .arg(headMass_[0])
                           .arg(headMass_[1])
                           .arg(headMass_[2])
                           .arg(dotDropMass)
                           .arg(double(topMass)));
        clearHeadMass();
        return true;
    }
    return false;
}

void DotBudget::clearHeadMass()
{
    headMass_[0] = headMass_[1] = headMass_[2] = 0;
}

void DotBudget::initTotalPot()
{
    totalPot_.exchange(0);
    qWarning() << (merrowLogPrefix("initTotalPot", __LINE__) + QString::number(totalPot_.load()));
}
