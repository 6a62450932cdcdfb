// The mediator the job fuzz targets share: no printer, the driver's factory defaults and a small
// model (Letter and A4, two media types, the staple and punch position controls) read from
// bytes, in a system root of its own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "modelgen/modelgen.h"
#include "prndriver/devmode.h"
#include "prnengine/mediator.h"
#include "prnengine/model.h"
#include "prndriver/mediator_services.h"
#include "prnhandlers/driver_defaults.h"

namespace jobfuzz {

inline CMediator& Mediator() {
  static CMediator* mediator = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("job_fuzz_root_" + std::to_string(getuid()));
    std::filesystem::create_directories(dir / "drive_c");
    setenv("MFP_SYSTEM_ROOT", dir.c_str(), 1);
    auto* m = new CMediator(&DriverMediatorServices());
    m->Init(nullptr);
    modelgen::ModelDesc desc;
    std::string error;
    modelgen::ParseModel(
        "title 1 Fuzz\n"
        "paper 600,600 4001 1 2159 2794 5100 6600 100 110 120 130 Letter\n"
        "paper 600,600 4002 9 2100 2970 4960 7014 10 20 30 40 A4\n"
        "misc 1234 x\n"
        "media p1 Plain\n"
        "media p2 Thick (Heavy) \\1\n"
        "tab 900 Job\n"
        "control 18689 CMB default=E21 values=4601:1,4602:2\n"
        "control 18691 CMB default=E21110 values=4611:0,4612:1,4613:3,4614:5,4615:2\n"
        "control 18692 CMB default=E211 values=4621:0,4622:1,4623:2\n",
        desc, error);
    const auto bytes = modelgen::Encode(desc);
    m->GetDataLayer()->LoadFromBytes(bytes.data(), bytes.size());
    if (!DriverDefaults(m)) std::abort();
    return m;
  }();
  return *mediator;
}

// A device mode from fuzz bytes: the factory default with patches, each a little-endian u16
// offset into the 4,088 bytes, a length byte and that many bytes (cut at the end of the device
// mode); the signature and checksum are then made valid so that the repair keeps what the
// patches say.
inline void FillDevmode(DevmodeBuffer& d, const std::uint8_t* data, std::size_t size) {
  d = DriverDefaults(&Mediator())->devmode;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::size_t offset = (data[at] | data[at + 1] << 8) % kDevmodeSize;
    std::size_t n = data[at + 2];
    at += 3;
    if (n > size - at) n = size - at;
    if (n > kDevmodeSize - offset) n = kDevmodeSize - offset;
    std::memcpy(d.bytes.data() + offset, data + at, n);
    at += n;
  }
  d.Private().Signature() = kPrivateDevmodeSignature;
  UpdatePrivateChecksum(d.PrivateBytes());
}

}  // namespace jobfuzz
