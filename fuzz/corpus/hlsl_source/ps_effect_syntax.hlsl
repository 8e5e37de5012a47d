// A whole effect: the program with its effect-only parts around it.
texture DiffuseTex < string ResourceName = "wall.tga"; >;
sampler DiffuseSampler = sampler_state { Texture = <DiffuseTex>; AddressU = Wrap; };
float4 Colour : register(c0) = {1, 1, 1, 1};
float4 main(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(DiffuseSampler, uv) * Colour;
}
technique Default < string Group = "Opaque"; > {
    pass P0 {
        PixelShader = compile ps_2_0 main();
        AlphaBlendEnable = false;
    }
}
