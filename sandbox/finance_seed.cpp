// The demo school's money and stock records: what the generator in seed.cpp leaves for this file.
#include "seed.h"

namespace sbx {

namespace {

// The school's crest, drawn on receipts and report cards (an inline picture, so it needs no server).
const char* kCrest =
    "data:image/svg+xml;base64,"
    "PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHZpZXdCb3g9IjAgMCA5NiA5NiI+"
    "PHBhdGggZD0iTTQ4IDQgTDg4IDE2IFY0NiBDODggNzAgNzAgODYgNDggOTIgQzI2IDg2IDggNzAgOCA0NiBWMTYgWiIgZmlsbD0iIzAwMTJCRiIvPj"
    "xwYXRoIGQ9Ik00OCAxMiBMODAgMjIgVjQ2IEM4MCA2NSA2NiA3OCA0OCA4NCBDMzAgNzggMTYgNjUgMTYgNDYgVjIyIFoiIGZpbGw9IiNGM0Y0RkYi"
    "Lz48cGF0aCBkPSJNMjYgMzYgSDQ2IFY2NiBIMjYgWiIgZmlsbD0iIzRENDRCNSIvPjxwYXRoIGQ9Ik01MCAzNiBINzAgVjY2IEg1MCBaIiBmaWxsPS"
    "IjNEQ0NEI1Ii8+"
    "PHBhdGggZD0iTTQ4IDMwIEw1MiA0MCBINjIgTDU0IDQ2IEw1NyA1NiBMNDggNTAgTDM5IDU2IEw0MiA0NiBMMzQgNDAgSDQ0IFoiIGZpbGw9IiNGNU"
    "I3MDAiLz48cmVjdCB4PSIyMiIgeT0iNzAiIHdpZHRoPSI1MiIgaGVpZ2h0PSI2IiByeD0iMyIgZmlsbD0iIzAwMTJCRiIvPjwvc3ZnPgo=";

// Payment references with a known answer from the verification endpoint (sandbox/README.md).
struct DemoReference {
  const char* reference;
  const char* status;
};
const DemoReference kReferences[] = {{"PSK_DEMO_GOOD", "successful"},
                                     {"PSK_DEMO_PENDING", "pending"},
                                     {"PSK_DEMO_FAILED", "cancelled"},
                                     {"PSK_DEMO_LEGACY", "successful"}};

}  // namespace

void finishFinanceDemo(Store& store) {
  if (auto& schools = store.coll("schools"); !schools.order.empty()) {
    json school = schools.byId.at(schools.order.front());
    if (str(school, "logo").empty()) {
      school["logo"] = kCrest;
      store.update("schools", school);
    }
  }
  // A record's version is its updatedAt; the demo's records start at their creation.
  for (auto coll : {"schoolFees", "transactions", "expenses", "inventory"}) {
    std::vector<json> stamped;
    for (auto& id : store.coll(coll).order) {
      const json& d = store.coll(coll).byId.at(id);
      if (!d.contains("updatedAt")) {
        json copy = d;
        copy["updatedAt"] = d.value("createdAt", std::string());
        stamped.push_back(std::move(copy));
      }
    }
    for (auto& d : stamped) store.update(coll, d);
  }
  auto& txs = store.coll("transactions").order;
  for (size_t i = 0; i < std::size(kReferences) && i < txs.size(); ++i) {
    json tx = store.coll("transactions").byId.at(txs[i]);
    tx["reference"] = kReferences[i].reference;
    tx["status"] = kReferences[i].status;
    tx["method"] = "Paystack";
    tx["source"] = "online";
    tx.erase("recordedBy");
    tx.erase("tellerReference");
    store.update("transactions", tx);
  }
}

}  // namespace sbx
