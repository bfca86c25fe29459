-- wrk script of bench/run: one fixed request with the Host and Origin headers given after "--",
-- and one machine-readable result line at the end.
--
--   wrk ... URL -- HOST [ORIGIN]

function init(args)
  wrk.headers["Host"] = args[1]
  if args[2] ~= nil and args[2] ~= "" then
    wrk.headers["Origin"] = args[2]
  end
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("SONUC requests=%d duration_us=%d bytes=%d connect=%d read=%d write=%d status=%d timeout=%d p50_us=%d p99_us=%d\n",
    summary.requests, summary.duration, summary.bytes, e.connect, e.read, e.write, e.status, e.timeout,
    latency:percentile(50), latency:percentile(99)))
end
