// A report object bound the way a host binds it: to a job of an engine that
// offers every interface, with a notification sink.
#pragma once

#include "object/report_object_fixture.h"

namespace rvtest::report_object {

struct HostBinding {
    ComPtr<HostEngine> engine;
    ComPtr<ObjectSink> sink;
};

// Binds `object` to a new engine's job kJob and to a new sink, each held once
// by the binding besides the object's own reference.
inline void BindToHost(IRvXObject* object, HostBinding& binding) {
    binding.engine = HostEngine::Create();
    binding.engine->OfferAll();
    binding.sink = ObjectSink::Create();
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->SetRVJob(kJob, binding.engine.Get()));
    ASSERT_EQ(S_OK, object->SetNtfySink(binding.sink.Get()));
}

}  // namespace rvtest::report_object
