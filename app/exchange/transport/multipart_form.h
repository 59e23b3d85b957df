#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <functional>

#include "exchange/api_result.h"

namespace orvanta::app {

// Our fixed boundary prefix; the rest is random so a value can never collide
// with it by accident and a resent form never repeats the previous boundary.
inline constexpr QByteArrayView kBoundaryPrefix = "OrvantaFormBoundary";
inline constexpr QByteArrayView kBoundaryAlphabet =
    "+_-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr qsizetype kBoundaryLength = 70;

// A source of uniformly distributed random bytes.
using RandomByteSource = std::function<std::uint8_t()>;

// A new boundary from the system's cryptographic random source.
QByteArray makeBoundary();
// The same from the given source; each random character is unbiased because
// bytes that would favour the first symbols of the alphabet are drawn again.
QByteArray makeBoundary(const RandomByteSource& randomByte);

// The encoded login form: the exact request body and the request headers
// that describe it.
struct MultipartForm {
    QByteArray body;
    QByteArray contentType;
    qint64 contentLength = 0;
};

// Writes the fields as multipart/form-data with the given boundary, byte for
// byte in the layout the login service expects.
MultipartForm encodeMultipartForm(const FormFields& fields, QByteArrayView boundary);

}  // namespace orvanta::app
