// The frame buffer's shape: 640x480 bytes, one palette index per pixel, rows
// exactly 640 bytes apart.
#pragma once

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kScreenBits = 8;
