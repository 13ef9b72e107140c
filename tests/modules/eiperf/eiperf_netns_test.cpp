int eiperf_netns_dummy;
