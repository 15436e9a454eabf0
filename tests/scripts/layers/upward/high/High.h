/*
 * Declares one empty type and does not depend on low/Low.h.
 */
#pragma once
struct High {};
