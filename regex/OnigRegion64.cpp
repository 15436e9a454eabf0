/*
 * Manages the malloc'ed group arrays and capture-history tree of a match region. A region is
 * resized before its groups are written, cleared to mark them unmatched, and finally stripped of
 * its contents. Tree nodes own their children, so freeing the root releases the whole history.
 */
#include "regex/OnigRegion64.h"

#include "regex/CallbackEncoding.h" // error codes

#include <algorithm>
#include <cstdlib>

int32_t onig_region64_resize(OnigRegion64* region, int32_t n)
{
    region->num_regs = n;
    // Capacity is kept when n drops: 10 slots serve n = 3 as they are, while n = 12 reallocates to
    // 12.
    if (region->allocated >= n && region->allocated > 0)
        return 0;
    const int32_t slots = std::max(n, int32_t(10));
    auto* beg = static_cast<int64_t*>(std::realloc(region->beg, sizeof(int64_t) * size_t(slots)));
    // A successful realloc has already released the old block, so the new pointer is stored at
    // once, even if the second realloc then fails.
    if (beg)
        region->beg = beg;
    auto* end = static_cast<int64_t*>(std::realloc(region->end, sizeof(int64_t) * size_t(slots)));
    if (end)
        region->end = end;
    if (!beg || !end) {
        std::free(region->beg);
        std::free(region->end);
        region->beg = nullptr;
        region->end = nullptr;
        region->allocated = 0;
        return ONIGERR_MEMORY;
    }
    // Slots gained here hold no defined value until they are cleared or filled.
    region->allocated = slots;
    return 0;
}

void onig_region64_clear(OnigRegion64* region)
{
    for (int32_t i = 0; i < region->num_regs && i < region->allocated; ++i) {
        region->beg[i] = -1;
        region->end[i] = -1;
    }
    onig_capture_tree64_free(region->history_root);
    region->history_root = nullptr;
}

void onig_region64_free_contents(OnigRegion64* region)
{
    std::free(region->beg);
    std::free(region->end);
    region->beg = nullptr;
    region->end = nullptr;
    region->allocated = 0;
    region->num_regs = 0;
    onig_capture_tree64_free(region->history_root);
    region->history_root = nullptr;
}

OnigCaptureTreeNode64* onig_capture_tree64_new()
{
    auto* node = static_cast<OnigCaptureTreeNode64*>(std::malloc(sizeof(OnigCaptureTreeNode64)));
    if (!node)
        return nullptr;
    node->group = -1;
    node->beg = -1;
    node->end = -1;
    node->allocated = 0;
    node->num_childs = 0;
    node->childs = nullptr;
    return node;
}

void onig_capture_tree64_clear(OnigCaptureTreeNode64* node)
{
    if (!node)
        return;
    for (int32_t i = 0; i < node->num_childs; ++i)
        onig_capture_tree64_free(node->childs[i]);
    // childs and allocated are kept, so a cleared node takes new children without reallocating.
    node->num_childs = 0;
    node->group = -1;
    node->beg = -1;
    node->end = -1;
}

void onig_capture_tree64_free(OnigCaptureTreeNode64* node)
{
    if (!node)
        return;
    onig_capture_tree64_clear(node);
    std::free(node->childs);
    std::free(node);
}

int onig_capture_tree64_append(OnigCaptureTreeNode64* parent, OnigCaptureTreeNode64* child)
{
    if (parent->num_childs >= parent->allocated) {
        const int32_t slots = parent->allocated == 0 ? 8 : parent->allocated * 2;
        auto* childs = static_cast<OnigCaptureTreeNode64**>(
            std::realloc(parent->childs, sizeof(OnigCaptureTreeNode64*) * size_t(slots)));
        // A failed realloc leaves the old array intact: the parent is unchanged and the child
        // still belongs to the caller.
        if (!childs)
            return ONIGERR_MEMORY;
        parent->childs = childs;
        parent->allocated = slots;
    }
    parent->childs[parent->num_childs++] = child;
    return 0;
}

int64_t onigRegionBegin(const OnigRegion64* region, int i)
{
    return region && i >= 0 && i < region->num_regs ? region->beg[i] : -1;
}

int64_t onigRegionEnd(const OnigRegion64* region, int i)
{
    return region && i >= 0 && i < region->num_regs ? region->end[i] : -1;
}

int64_t onigRegionLength(const OnigRegion64* region, int i)
{
    // A group that did not take part also gives 0, as -1 - (-1).
    return region && i >= 0 && i < region->num_regs ? region->end[i] - region->beg[i] : 0;
}
