#pragma once
// Plays a fuzz input on a terminal session as a host and a person would drive it: the first
// byte picks the character set, then records of an operation byte, a length byte and that many
// bytes: data received from the host, a resize, a typed key, or a screen image applied to a
// terminal document as the view applies it. A last image is applied at the end.

#include <cstddef>
#include <cstdint>
#include <string>

class SuperSession;

std::string playSession(SuperSession& session, const uint8_t* data, size_t size);
