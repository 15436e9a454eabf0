/*
 * Keeps a stack of run layers aligned over one length. An edit moves the layers and coveredLength
 * together, so a layer appended later spans the same positions. Fills and deletions end by
 * dropping layers left as a single run of 0, so a depth or layer pointer must not be kept across
 * them.
 */
#include "document/LevelRunStyles.h"

#include <algorithm>

WideningSkipRunStyles* LevelRunStyles::level(int level) const
{
    if (level < 0 || level >= levelCount())
        return nullptr;
    return layers[size_t(level)].get();
}

int LevelRunStyles::appendLevel(int width)
{
    layers.push_back(std::make_unique<WideningSkipRunStyles>(coveredLength, width));
    return levelCount() - 1;
}

void LevelRunStyles::fillRange(int64_t position, int64_t length, int level)
{
    if (WideningSkipRunStyles* layer = this->level(level))
        layer->fillRange(position, 0, length);
    // Removal renumbers: with depths 0 to 2, emptying depth 1 makes the old depth 2 the new 1.
    removeEmptyLevels();
}

void LevelRunStyles::insertSpace(int64_t position, int64_t delta)
{
    if (delta == 0)
        return;
    for (const auto& layer : layers)
        layer->insertOrDeleteSpace(position, delta);
    coveredLength = std::max<int64_t>(0, coveredLength + delta);
    // Inserted space joins an existing run, so only a deletion can take a layer's last non-zero
    // run.
    if (delta < 0)
        removeEmptyLevels();
}

int LevelRunStyles::runAt(int64_t position, int level) const
{
    const WideningSkipRunStyles* layer = this->level(level);
    return layer ? int(layer->runFromPosition(position)) : 0;
}

void LevelRunStyles::clear()
{
    layers.clear();
    coveredLength = 0;
}

void LevelRunStyles::removeEmptyLevels()
{
    // remove_if keeps the survivors in order, so outer layers stay before inner ones.
    layers.erase(std::remove_if(layers.begin(), layers.end(),
                                [](const std::unique_ptr<WideningSkipRunStyles>& layer) {
                                    return layer->runs() == 1 && layer->valueOfRun(0) == 0;
                                }),
                 layers.end());
}
