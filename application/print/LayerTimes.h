#pragma once
// The time a job's layers took, as the usage page and the home page read it: every printed layer adds its own time
// to the printer's print time, and the time left is the layers still to print at the pace of the job's first
// layers (their mean), once those are done; before that the model's own estimate stands.

#include <optional>

class LayerTimes {
public:
    // The layers whose mean paces the rest of the job.
    static constexpr int kTimedLayers = 10;

    // One more layer printed in `seconds` (its pauses left out); the hours it adds to the print time.
    double add(double seconds);
    // The seconds `layersLeft` more layers take at the first layers' pace; none before they are all timed.
    std::optional<double> leftSeconds(int layersLeft) const;

private:
    double firstSeconds_ = 0;
    int timed_ = 0;
};
