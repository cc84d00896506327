// Helpers the conformance scripts share.
import assert from 'node:assert/strict';

// The data of a client call that must succeed.
export function check({ data, error }, label) {
  assert.equal(error, null, `${label}: ${JSON.stringify(error)}`);
  return data;
}

export async function waitFor(predicate, label, ms = 15000) {
  const end = Date.now() + ms;
  while (!predicate()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${label}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Resolves once the realtime channel is joined.
export function subscribed(channel) {
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') reject(new Error(`${status} ${err?.message ?? ''}`));
    });
  });
}
