/*
 * Declares an empty type, which gives low/Low.cpp something to include.
 */
#pragma once
struct High {};
