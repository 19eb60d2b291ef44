#!/usr/bin/env python3
"""Uploads the files of a list with boto3's upload_file, as an operator would.

    upload_boto3.py ENDPOINT BUCKET REGION LIST

LIST holds "<path>\t<key>" lines. Credentials come from AWS_ACCESS_KEY_ID and
AWS_SECRET_ACCESS_KEY. Parts of 5 MiB, 5 in flight, path-style addressing;
checksums only where the operation requires one, so bodies are plain (not
aws-chunked) and signed with their SHA-256, as the other contenders send them.
"""

import sys

import boto3
from boto3.s3.transfer import TransferConfig
from botocore.config import Config

MIB = 1024 * 1024


def main():
    endpoint, bucket, region, list_file = sys.argv[1:5]
    client = boto3.client(
        "s3", endpoint_url=endpoint, region_name=region,
        config=Config(s3={"addressing_style": "path"}, request_checksum_calculation="when_required",
                      response_checksum_validation="when_required"))
    transfer = TransferConfig(multipart_threshold=5 * MIB, multipart_chunksize=5 * MIB, max_concurrency=5)
    with open(list_file, encoding="utf-8") as lines:
        for line in lines:
            path, key = line.rstrip("\n").split("\t")
            client.upload_file(path, bucket, key, Config=transfer)


if __name__ == "__main__":
    main()
