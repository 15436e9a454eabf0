/*
 * Declares one empty type and includes nothing from another folder.
 */
#pragma once
struct High {};
